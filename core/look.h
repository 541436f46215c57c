#pragma once
// The look every window shares: the grey window background, bold labels, and the colours
// of locked and display-only boxes.

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class QDialog;
class QGroupBox;
class QLabel;
class QPushButton;
class QLineEdit;
class QWidget;

namespace core {

// Positions and sizes of the windows' layouts are given in twips; 15 twips a pixel.
constexpr int px(int twips) { return twips / 15; }

inline const QColor kWindowColour(192, 192, 192);
inline const QColor kLockedColour(238, 238, 238);  // &HEEEEEE
inline const QColor kOpenColour(255, 255, 255);

// Registers the program's fonts where the system has them as files (Tahoma regular and
// bold: the metric-compatible files of Debian's fonts-wine), so the twips layout holds as
// designed. Runs once; a missing file is skipped (the toolkit then falls back, and the
// layouts still give each caption the width it needs).
void registerFonts();
// The folders searched, in order (PLEXA_FONT_DIR first when set).
QStringList fontFolders();

// Grey background for a window.
void applyWindowLook(QWidget* window);

// A work window of fixed size: it keeps the size its layout gives it, and the main window
// gives it a frame that cannot be resized or maximised. Call it once the window's layout is
// made. (A dialog keeps its size by itself: ui::execDialog sees to it.)
void fixFrame(QWidget* window);
// Whether fixFrame made the window's size fixed.
bool hasFixedFrame(const QWidget* window);
// The labels' and frame captions' font (Tahoma 8.25 points, bold).
QFont labelFont();
// The boxes' and lists' font: the labels' face and size, never bold. A box inside a
// captioned frame would inherit the frame's bold font, so each box is given this one.
QFont dataFont();
void useDataFont(QWidget* box);
// A font of a face a window was designed with, at `points`, always drawn by an outline face,
// which scales with the screen: a face made of bitmaps of a few sizes (fonts-wine's
// MS Sans Serif) would draw its letters at one of those sizes on a scaled screen, spread over
// the scaled width. Where the face has no outline, the labels' Tahoma stands in.
QFont scalableFont(const QString& family, double points);
QLabel* makeLabel(const QString& objectName, const QString& caption, QWidget* parent = nullptr);
// A text box named `objectName`; display-only boxes are read-only.
QLineEdit* makeBox(const QString& objectName, QWidget* parent = nullptr, bool displayOnly = false);
// Whether a button takes Enter while it has the focus: as Qt sets it (on in dialogs), or
// never, for list windows, whose Enter presses only their own default button.
enum class AutoDefault { AsQtSets, Off };
// A button's size: the windows' size, 1200 by 380 twips; at least that, wider when its
// caption needs the room (the style's margin on each side of the caption, inside the frame);
// or as Qt sizes it for its caption.
enum class ButtonSize { Window, AtLeastWindow, Natural };
// Every button of the program is made here: one named `objectName`, of the windows' size
// unless told.
QPushButton* makeButton(const QString& objectName, const QString& caption, QWidget* parent = nullptr,
                        AutoDefault autoDefault = AutoDefault::AsQtSets, ButtonSize size = ButtonSize::Window);

// A caption (label, option button) that stays readable, in grey, while it is disabled on the
// grey window.
void keepDisabledCaptionReadable(QWidget* caption);

// Keeps a window at least as wide as the frame around it needs to show its whole caption,
// now and whenever the caption changes: the caption in the title bar's font, bold as window
// managers draw an active window's title, centred between room for the frame's icon and its
// minimize, maximize and close buttons, each as wide as the title bar is high.
void keepTitleWhole(QWidget* window);

// A captioned frame ("Datos"): its caption in the labels' font stands on the frame's top
// border line, as the windows were designed, not above the frame.
QGroupBox* makeFrame(const QString& objectName, const QString& caption, QWidget* parent = nullptr);

// The background colour of a box (a text box or a combo box).
void setBoxColour(QWidget* box, const QColor& colour);
QColor boxColour(const QWidget* box);
// Locks a box (disabled, grey &HEEEEEE) or opens it again (enabled, white).
void setLocked(QWidget* box, bool locked);
// The text colour of a box.
void setTextColour(QWidget* box, const QColor& colour);
QColor textColour(const QWidget* box);

// Lays out a small dialog: its frame, and beside it "Aceptar" (the default button) over
// "Cancelar", 1200 by 380 twips each. Returns the two buttons.
struct DialogButtons {
    QPushButton* accept;
    QPushButton* cancel;
};
DialogButtons layoutFrameWithButtons(QDialog* dialog, QWidget* frame);

} // namespace core
