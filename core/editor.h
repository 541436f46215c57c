#pragma once
// The shape every editor shares: a modal dialog with the window look, a captioned frame
// holding each box under its label, and the accepting and closing buttons below it (Enter
// presses the accepting one, Escape the closing one). An editor filled from a list keeps
// the raw value behind each amount it shows, so a box the user left untouched saves
// exactly what was stored instead of its displayed text read back.
//
// Saving: a save sends its call and hands it to finishSave, which turns the return code into
// its message by the editor's outcome table (standardOutcomes() unless set) and then closes
// the editor or keeps it open by the editor's AfterSave rule:
//
//     if (!amountValid(tx_monto)) return;       // "Monto no es válido.": nothing is sent
//     core::Call c(QStringLiteral("actxyz"));
//     c.ret().in(...);
//     c.run();
//     finishSave(c);

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QList>
#include <QVariant>

#include "platform/ui/ui.h"

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace core {

class Call;

// What a save's return code means: the message shown (with its exact blanks) and its icon.
struct SaveOutcome {
    int code;
    QString text;
    ui::Icon icon = ui::Icon::Warning;
};
using OutcomeTable = QList<SaveOutcome>;
// 1 incomplete data, 2 record exists, 3 already processed (notice::incompleteData,
// recordExists, alreadyProcessed), each a warning.
const OutcomeTable& standardOutcomes();

enum class AfterSave {
    Close,          // the editor closes after every save, whatever the answer
    StayOnRefusal,  // the editor stays open after a refusal it showed, closes otherwise
};
enum class SaveResult { Saved, Refused, Lost };

// The result of a finished save call: Lost when the connection-lost state is set, Refused
// when the return code is in the table, Saved otherwise (0, Null, or a code the table does
// not name). `shown` gets the refusal's outcome.
SaveResult saveResult(const Call& call, const OutcomeTable& table, const SaveOutcome** shown = nullptr);

// The number a text begins with, "." as decimal point and blanks ignored; 0 for an empty
// text or one that does not begin with a number.
double leadingNumber(const QString& text);

class EditorDialog : public QDialog {
    Q_OBJECT
public:
    EditorDialog(const QString& caption, const QString& frameName, const QString& frameCaption, QWidget* parent = nullptr);

    // "Incluir" for formMode 1, "Modificar" for any other.
    static QString modeWord();

protected:
    // The caption `base` + " - " + the mode word ("Agencias - Incluir").
    void setModeCaption(const QString& base);

    void setOutcomes(const OutcomeTable& table) { outcomes_ = table; }
    void setAfterSave(AfterSave rule) { afterSave_ = rule; }
    // Shows the message of a refused save and closes the editor (accept) or keeps it open
    // by the AfterSave rule. The wait cursor is turned off before any message.
    SaveResult finishSave(const Call& call);

    // False, after "Monto no es válido." (warning) with the box focused, when the box's text
    // reads as no amount or as zero through typedAmountUnits: the save stops and nothing is
    // sent.
    bool amountValid(QLineEdit* box);

    // Puts `control` in the frame's grid at (row, column), spanning `span` columns, with
    // its label above it. Grid columns are 1300 twips wide.
    QLabel* place(QWidget* control, const QString& labelName, const QString& caption, int row, int column, int span = 1);
    // Puts `control` in the frame's grid with no label: it stands where the label would,
    // at the top of its row.
    void placeUnlabelled(QWidget* control, int row, int column, int span = 1);
    QLineEdit* addBox(const QString& name, const QString& labelName, const QString& caption, int row, int column, int span = 1);
    QComboBox* addCombo(const QString& name, const QString& labelName, const QString& caption, int row, int column, int span = 1);
    // The buttons below the frame: `accept` is the default button, `cancel` closes.
    QPushButton* addButton(const QString& name, const QString& caption);
    void setButtons(QPushButton* accept, QPushButton* cancel);

    // Sets a combo box's text, selecting the item of that text when there is one.
    static void setComboText(QComboBox* box, const QString& text);

    // Fills a box from a list and remembers the raw value behind the text.
    void fillBox(QLineEdit* box, const QString& text, const QVariant& raw);
    // The raw value of a box whose text is still the one it was filled with; Null once the
    // user changed it (or when it was never filled with a raw value).
    QVariant untouchedRaw(const QLineEdit* box) const;

    QGroupBox* frame() const { return frame_; }

private:
    QGroupBox* frame_;
    QGridLayout* grid_;
    QHash<const QLineEdit*, QPair<QString, QVariant>> filled_;
    QWidget* buttonRow_;
    OutcomeTable outcomes_ = standardOutcomes();
    AfterSave afterSave_ = AfterSave::Close;
};

} // namespace core
