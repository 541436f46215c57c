#pragma once
// The shape every list window shares: a window whose default button answers Enter and whose
// cancel button answers Escape, whose action buttons are disabled once the connection is
// lost, and whose list shows a popup menu of the main window on a right click without
// changing the selection. Lists and trees are QTreeWidgets whose items carry the index of
// the row they show and the row's raw values, so a row is found by its index, never by its
// position or its text.
//
//   ListWindow  a modeless work window in the main window's client area (a modeless window
//               gets no dialog keys by itself)
//   ModalList   the same behaviours on a modal QDialog (lists opened from another window):
//               Escape clicks the cancel button, so a list whose "Salir" saves saves on
//               Escape too; Escape only rejects the dialog when it has no cancel button
//   CheckColumn a column of check boxes, telling the user's ticks from the window's own;
//               its header ticks or unticks every row only in the lists that give it that
//               action
//
// A list class derives from ListWindow or ModalList and uses the protected calls below
// (setDefaultButton, setCancelButton, setActionButtons, disableActionsIfLost, runLoadCall,
// setPopupMenu, keepRowSelected, selectRow, selectItem, selectingFromCode,
// reloadKeepingRow); they are the same for both.

#include <QList>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QDialog>
#include <QWidget>
#include <functional>

class QAbstractItemView;
class QAction;
class QLabel;
class QLayout;
class QLineEdit;
class QMenu;
class QPushButton;
class QShortcut;
class QTreeWidget;
class QTreeWidgetItem;

namespace core {

class Call;

// Item data: the row index an item shows, and a column's raw value beside its text.
inline constexpr int RowIndexRole = 0x0100 + 1;  // Qt::UserRole + 1
inline constexpr int RawValueRole = 0x0100 + 2;
inline constexpr int KnownTickRole = 0x0100 + 3;  // CheckColumn's own record of a row's tick
inline constexpr int LoadedTextRole = 0x0100 + 4; // the text a cell was loaded with, for a list that tells edits

void setRowIndex(QTreeWidgetItem* item, int row);
// The row index an item carries; -1 for no item.
int rowOf(const QTreeWidgetItem* item);
// Every item of the view, parents before their children, in display order.
QList<QTreeWidgetItem*> allItems(const QTreeWidget* view);
// The item that carries the row index, or null.
QTreeWidgetItem* itemOfRow(const QTreeWidget* view, int row);
void setRawValue(QTreeWidgetItem* item, int column, const QVariant& value);
QVariant rawValue(const QTreeWidgetItem* item, int column);

// What sets one window's list apart from another's; left out, a part is as Qt makes it.
struct ListLook {
    QStringList headers = {};            // the column headers, when the list is made with them
    int widthTwips = 0;                  // a fixed size, when both are given
    int heightTwips = 0;
    bool dataFont = false;               // the boxes' font instead of the window's
    bool wholeRowFocus = false;          // the focus frame spans the whole row
    Qt::Alignment headerAlignment = {};  // the headers' alignment
    bool headerClicks = true;            // header sections answer a click (which sorts nothing)
    bool headerMoves = true;             // header sections can be dragged to another place
};

// A flat list named "lista" for rows in report view: no tree lines, rows of one height, one
// row selected at a time, never sorted, its last column kept at the width it is given, and
// no keyboard search of its own.
QTreeWidget* makeFlatList(QWidget* parent, const ListLook& look = {});

// The list emptied and given its columns: (heading, width in twips) in order.
void setColumns(QTreeWidget* list, const QList<QPair<QString, int>>& columns);

// Widens a column of dates that is too narrow to show a whole "dd-mm-yyyy" in the list's
// font, so no date is cut short; a wide enough column keeps its width.
void fitDateColumn(QTreeWidget* list, int column);

// A double click anywhere on the view, on a row or on the empty space below the rows, runs
// the handler: a list whose double click is "Modificar" thus answers on an empty list with
// the same notice as the button.
void onListDoubleClick(QAbstractItemView* view, std::function<void()> handler);

// Turns off the view's own keyboard search, so a character typed on it moves no row: a list
// searches only through a type-ahead of its window, installed after this. Space still
// reaches the view (it ticks a check box).
void noKeyboardSearch(QAbstractItemView* view);

// The search of a list of agencies to tick: the caption "Buscar:" (Label1) and the box
// tx_busc, 1000 twips wide.
struct SearchBox {
    QLabel* caption;
    QLineEdit* box;
};
SearchBox makeSearchBox(QWidget* parent);
// Lays out a list of agencies to tick: the list, under it the search at the left and the
// accept and cancel buttons at the right; the tab order runs list, box, accept, cancel.
void layoutTickList(QWidget* window, QTreeWidget* list, const SearchBox& search, QPushButton* accept, QPushButton* cancel);

// Lays out a list window: what goes above the list (none when null), the list, then the
// action buttons at the left and the exit button alone at the right; the tab order runs
// list, actions, exit.
void layOutList(QWidget* window, QLayout* above, QTreeWidget* list, const QList<QPushButton*>& actions,
                QPushButton* exit);

// How a list's name column makes room for the scroll bar: `wide` twips while the list holds
// up to `fit` rows, `narrow` above.
struct NameColumnFit {
    int column;
    int wide = 3600;
    int narrow = 3340;
    int fit = 15;
};
void fitNameColumn(QTreeWidget* view, const NameColumnFit& nameColumn, int rows);

// A popup menu or a popup item of the main window, found by its object name; null while
// the main window has none of that name.
QMenu* mainPopup(const QString& name);
QAction* mainPopupItem(const QString& name);

// A key of the window's own (Enter, Escape) that acts wherever the focus is inside it,
// except while a popup (a drop-down, a calendar, a context menu) holds the keyboard: the
// popup then takes Enter and Escape itself, so Escape closes the popup alone and Enter
// chooses its entry; the next key acts on the window again.
QShortcut* windowKey(QWidget* owner, int key);

// The behaviours themselves, owned by the window (ListShape forwards to them).
class ListBehaviour : public QObject {
    Q_OBJECT
public:
    explicit ListBehaviour(QWidget* owner);

    void setDefaultButton(QPushButton* button);
    void setCancelButton(QPushButton* button);
    void setActionButtons(const QList<QPushButton*>& buttons);
    bool disableActionsIfLost();
    bool runLoadCall(Call& call);
    void setPopupMenu(QAbstractItemView* view, const QString& menuName);
    QMenu* popupMenu() const { return mainPopup(popupName_); }
    void keepRowSelected(QTreeWidget* view);
    void selectItem(QTreeWidget* view, QTreeWidgetItem* item);
    bool selectingFromCode() const { return selecting_ > 0; }
    void reloadKeepingRow(QTreeWidget* view, const std::function<void()>& reload);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* owner_;
    QPointer<QPushButton> defaultButton_;
    QPointer<QPushButton> cancelButton_;
    QList<QPointer<QPushButton>> actionButtons_;
    QPointer<QWidget> popupViewport_;
    QString popupName_;
    int selecting_ = 0;
};

// A window maximised keeps each control at its place of the normal size: the growing view
// (the window's "lista" unless told) takes the room gained, the controls below it move down
// and those right of it move right by as much, and nothing else moves. Restored, the layout
// places them again.
class MaximisedPlaces : public QObject {
    Q_OBJECT
public:
    explicit MaximisedPlaces(QWidget* window);
    void setGrowingView(QWidget* view) { growing_ = view; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* growingView() const;
    // Runs after the layout has placed the controls for the window's new size.
    void keepPlaces();

    struct Place {
        QPointer<QWidget> widget;
        QRect rect;
    };
    QWidget* window_;
    QPointer<QWidget> growing_;
    QList<Place> normalPlaces_;  // the controls as the layout placed them at the normal size
    QSize normalSize_;
    QSize lifted_;               // the growing view's fixed size, lifted while maximised
    bool placing_ = false;
};

template <class Base>
class ListShape : public Base {
public:
    explicit ListShape(const QString& caption, QWidget* parent = nullptr)
        : Base(parent), shape_(new ListBehaviour(this)), places_(new MaximisedPlaces(this))
    {
        this->setWindowTitle(caption);
    }

protected:
    // Enter clicks `button` (when enabled), Escape clicks `cancel`.
    void setDefaultButton(QPushButton* button) { shape_->setDefaultButton(button); }
    void setCancelButton(QPushButton* button) { shape_->setCancelButton(button); }
    // The buttons a lost connection disables.
    void setActionButtons(const QList<QPushButton*>& buttons) { shape_->setActionButtons(buttons); }
    // Disables the action buttons when the connection-lost state is set; true when it is.
    bool disableActionsIfLost() { return shape_->disableActionsIfLost(); }
    // Runs the call that loads the list (its parameters already given); false, with the
    // action buttons disabled, when the connection is lost: the list keeps its rows. Otherwise
    // true, and the loader empties the list and reads the call's rows, none when it failed.
    bool runLoadCall(Call& call) { return shape_->runLoadCall(call); }

    // A right click on the view shows the main window's popup `menuName` at the mouse
    // position; the click selects nothing, so the popup's items act on the row selected
    // before it.
    void setPopupMenu(QAbstractItemView* view, const QString& menuName) { shape_->setPopupMenu(view, menuName); }
    QMenu* popupMenu() const { return shape_->popupMenu(); }

    // The view's current row always shows as selected: a click on an empty area or a
    // Ctrl+click leaves it marked, since the operations act on it.
    void keepRowSelected(QTreeWidget* view) { shape_->keepRowSelected(view); }

    // Selects the item of a row from code: `selectingFromCode()` is true meanwhile, so the
    // view's selection signals can tell a user's choice from the window's own.
    void selectRow(QTreeWidget* view, int row) { shape_->selectItem(view, itemOfRow(view, row)); }
    void selectItem(QTreeWidget* view, QTreeWidgetItem* item) { shape_->selectItem(view, item); }
    bool selectingFromCode() const { return shape_->selectingFromCode(); }
    // Runs a reload and selects the row that was selected before it again (the last row
    // when the list got shorter).
    void reloadKeepingRow(QTreeWidget* view, const std::function<void()>& reload) { shape_->reloadKeepingRow(view, reload); }
    // The view that takes the room the window gains when it is maximised, when it is not
    // the window's "lista".
    void growWithWindow(QWidget* view) { places_->setGrowingView(view); }

private:
    ListBehaviour* shape_;
    MaximisedPlaces* places_;
};

class ListWindow : public ListShape<QWidget> {
    Q_OBJECT
public:
    explicit ListWindow(const QString& caption, QWidget* parent = nullptr);

    // Closes the window (its frame in the main window's client area, when it has one).
    void closeWindow();
};

class ModalList : public ListShape<QDialog> {
    Q_OBJECT
public:
    explicit ModalList(const QString& caption, QWidget* parent = nullptr);
};

// The check boxes of one column of a list (column 0 unless told). In a list that turns the
// header toggle on, a click on that column's header ticks every row, the next click unticks
// every row, and so on; a load starts the toggle afresh with `resetToggle`. Elsewhere a
// header click changes no tick. Items are made checkable with `setCheckable`, and
// ticks set from code report nothing: `tickedByUser` reports each tick the user makes on a
// row, `toggledAll` each header click.
class CheckColumn : public QObject {
    Q_OBJECT
public:
    explicit CheckColumn(QTreeWidget* view, int column = 0);

    int column() const { return column_; }
    // Makes the item checkable with the given tick (reports nothing).
    void setCheckable(QTreeWidgetItem* item, bool checked);
    void setChecked(QTreeWidgetItem* item, bool checked);
    static bool isChecked(const QTreeWidgetItem* item, int column = 0);
    // The ticked items, in display order.
    QList<QTreeWidgetItem*> checkedItems() const;
    // The header's next click ticks every row again.
    void resetToggle() { toggle_ = false; }
    // Whether a header click ticks or unticks every row: off unless the list has a check-all.
    void setHeaderToggles(bool on) { headerToggles_ = on; }
    // What the header click does: ticks or unticks every row, as a user's change.
    void toggleAll();

signals:
    void tickedByUser(QTreeWidgetItem* item, bool checked);
    void toggledAll(bool checked);

private:
    QTreeWidget* view_;
    int column_;
    bool toggle_ = false;
    bool headerToggles_ = false;
    int fromCode_ = 0;
};

} // namespace core
