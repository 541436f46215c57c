#include "core/listwindow.h"

#include "core/dbcall.h"
#include "core/globals.h"
#include "core/look.h"
#include "core/mainwindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace core {

void setRowIndex(QTreeWidgetItem* item, int row) { item->setData(0, RowIndexRole, row); }

int rowOf(const QTreeWidgetItem* item)
{
    if (!item) return -1;
    bool ok = false;
    const int r = item->data(0, RowIndexRole).toInt(&ok);
    return ok ? r : -1;
}

QList<QTreeWidgetItem*> allItems(const QTreeWidget* view)
{
    QList<QTreeWidgetItem*> out;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        out << item;
        for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
    };
    for (int i = 0; i < view->topLevelItemCount(); ++i) walk(view->topLevelItem(i));
    return out;
}

QTreeWidgetItem* itemOfRow(const QTreeWidget* view, int row)
{
    if (row < 0) return nullptr;
    // Lists keep row i at position i (or i - 1 when rows count from 1): try there first.
    for (int pos : {row, row - 1})
        if (pos >= 0 && pos < view->topLevelItemCount() && rowOf(view->topLevelItem(pos)) == row)
            return view->topLevelItem(pos);
    for (QTreeWidgetItem* item : allItems(view))
        if (rowOf(item) == row) return item;
    return nullptr;
}

void setRawValue(QTreeWidgetItem* item, int column, const QVariant& value) { item->setData(column, RawValueRole, value); }

QVariant rawValue(const QTreeWidgetItem* item, int column) { return item ? item->data(column, RawValueRole) : QVariant(); }

namespace {

// Swallows the characters a view would search its rows for.
class NoKeyboardSearch : public QObject {
public:
    explicit NoKeyboardSearch(QAbstractItemView* view) : QObject(view) { view->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
        const QString text = key->text();
        if (text.isEmpty() || text == QLatin1String(" ")) return false;
        for (QChar c : text)
            if (!c.isPrint()) return false;
        return true;
    }
};

// Runs a handler on a left double click on a view's viewport.
class DoubleClick final : public QObject {
public:
    DoubleClick(QWidget* viewport, std::function<void()> handler) : QObject(viewport), handler_(std::move(handler))
    {
        viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonDblClick || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        handler_();
        return true;
    }

private:
    std::function<void()> handler_;
};

// Lets an open popup keep Enter and Escape from the shortcuts of the window under it. Qt
// matches a window's shortcut while the focus is in a popup of one of its children; a
// shortcut is passed over when the focus widget accepts the key's ShortcutOverride, so the
// popup's widgets get it accepted here for these keys. The event still reaches the popup
// (a drop-down chooses its entry on it), and then the key press does.
class PopupKeys final : public QObject {
public:
    explicit PopupKeys(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride) return false;
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const int k = key->key();
        if (k != Qt::Key_Escape && k != Qt::Key_Return && k != Qt::Key_Enter) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || (widget != popup && !popup->isAncestorOf(widget))) return false;
        key->accept();
        return false;
    }
};

void letPopupsKeepTheirKeys()
{
    static QPointer<PopupKeys> installed;
    if (installed || !qApp) return;
    installed = new PopupKeys(qApp);
    qApp->installEventFilter(installed);
}

} // namespace

QShortcut* windowKey(QWidget* owner, int key)
{
    letPopupsKeepTheirKeys();
    auto* shortcut = new QShortcut(QKeySequence(key), owner);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    return shortcut;
}

void noKeyboardSearch(QAbstractItemView* view) { new NoKeyboardSearch(view); }

void fitDateColumn(QTreeWidget* list, int column)
{
    // The text, the cell's margins on both sides and room for the eliding's slack.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    const int needed = list->fontMetrics().horizontalAdvance(QStringLiteral("00-00-0000")) + 2 * margin + 6;
    if (list->columnWidth(column) < needed) list->setColumnWidth(column, needed);
}

void onListDoubleClick(QAbstractItemView* view, std::function<void()> handler)
{
    new DoubleClick(view->viewport(), std::move(handler));
}

QTreeWidget* makeFlatList(QWidget* parent, const ListLook& look)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QStringLiteral("lista"));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSortingEnabled(false);
    list->header()->setStretchLastSection(false);
    noKeyboardSearch(list);
    if (look.dataFont) list->setFont(dataFont());
    if (look.wholeRowFocus) list->setAllColumnsShowFocus(true);
    if (look.headerAlignment) list->header()->setDefaultAlignment(look.headerAlignment);
    if (!look.headerClicks) list->header()->setSectionsClickable(false);
    if (!look.headerMoves) list->header()->setSectionsMovable(false);
    if (!look.headers.isEmpty()) {
        list->setColumnCount(int(look.headers.size()));
        list->setHeaderLabels(look.headers);
    }
    if (look.widthTwips > 0 && look.heightTwips > 0) list->setFixedSize(px(look.widthTwips), px(look.heightTwips));
    return list;
}

void setColumns(QTreeWidget* list, const QList<QPair<QString, int>>& columns)
{
    list->clear();
    list->setColumnCount(int(columns.size()));
    QStringList headings;
    for (const auto& c : columns) headings << c.first;
    list->setHeaderLabels(headings);
    for (int i = 0; i < columns.size(); ++i) list->setColumnWidth(i, px(columns[i].second));
}

SearchBox makeSearchBox(QWidget* parent)
{
    SearchBox search{makeLabel(QStringLiteral("Label1"), QStringLiteral("Buscar:"), parent),
                     makeBox(QStringLiteral("tx_busc"), parent)};
    search.box->setFixedWidth(px(1000));
    return search;
}

void layoutTickList(QWidget* window, QTreeWidget* list, const SearchBox& search, QPushButton* accept, QPushButton* cancel)
{
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(search.caption);
    bottom->addWidget(search.box);
    bottom->addStretch();
    bottom->addWidget(accept);
    bottom->addWidget(cancel);
    auto* outer = new QVBoxLayout(window);
    outer->addWidget(list);
    outer->addLayout(bottom);
    QWidget::setTabOrder(list, search.box);
    QWidget::setTabOrder(search.box, accept);
    QWidget::setTabOrder(accept, cancel);
}

void layOutList(QWidget* window, QLayout* above, QTreeWidget* list, const QList<QPushButton*>& actions,
                QPushButton* exit)
{
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : actions) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(exit);
    auto* outer = new QVBoxLayout(window);
    if (above) outer->addLayout(above);
    outer->addWidget(list);
    outer->addLayout(buttons);
    QWidget* previous = list;
    for (QPushButton* b : actions) {
        QWidget::setTabOrder(previous, b);
        previous = b;
    }
    QWidget::setTabOrder(previous, exit);
}

void fitNameColumn(QTreeWidget* view, const NameColumnFit& nameColumn, int rows)
{
    view->setColumnWidth(nameColumn.column, px(rows > nameColumn.fit ? nameColumn.narrow : nameColumn.wide));
}

QMenu* mainPopup(const QString& name)
{
    MainWindow* main = MainWindow::instance();
    return main ? main->popup(name) : nullptr;
}

QAction* mainPopupItem(const QString& name)
{
    MainWindow* main = MainWindow::instance();
    return main ? main->item(name) : nullptr;
}

// ---------------------------------------------------------------- ListBehaviour

ListBehaviour::ListBehaviour(QWidget* owner) : QObject(owner), owner_(owner)
{
    applyWindowLook(owner);
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        QShortcut* enter = windowKey(owner, key);
        connect(enter, &QShortcut::activated, this, [this] {
            if (defaultButton_ && defaultButton_->isEnabled()) defaultButton_->click();
        });
    }
    QShortcut* escape = windowKey(owner, Qt::Key_Escape);
    connect(escape, &QShortcut::activated, this, [this] {
        if (cancelButton_) {
            if (cancelButton_->isEnabled()) cancelButton_->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(owner_)) {
            dialog->reject();
        }
    });
}

void ListBehaviour::setDefaultButton(QPushButton* button) { defaultButton_ = button; }

void ListBehaviour::setCancelButton(QPushButton* button) { cancelButton_ = button; }

void ListBehaviour::setActionButtons(const QList<QPushButton*>& buttons)
{
    actionButtons_.clear();
    for (QPushButton* b : buttons) actionButtons_ << b;
}

bool ListBehaviour::disableActionsIfLost()
{
    if (connectionLost == 0) return false;
    for (const auto& b : actionButtons_)
        if (b) b->setEnabled(false);
    return true;
}

bool ListBehaviour::runLoadCall(Call& call)
{
    // A failed call while the connection counts as working (a reconnection proved it again
    // while the failure's message was up) is an answer without rows: the list is emptied.
    // Only a lost connection keeps the rows shown.
    call.run();
    return !disableActionsIfLost();
}

void ListBehaviour::setPopupMenu(QAbstractItemView* view, const QString& menuName)
{
    popupName_ = menuName;
    popupViewport_ = view->viewport();
    view->setContextMenuPolicy(Qt::PreventContextMenu);
    view->viewport()->installEventFilter(this);
}

void ListBehaviour::keepRowSelected(QTreeWidget* view)
{
    connect(view, &QTreeWidget::itemSelectionChanged, this, [view] {
        QTreeWidgetItem* current = view->currentItem();
        if (current && !current->isSelected() && view->selectedItems().isEmpty()) current->setSelected(true);
    });
}

void ListBehaviour::selectItem(QTreeWidget* view, QTreeWidgetItem* item)
{
    ++selecting_;
    if (item) {
        view->setCurrentItem(item);
        view->scrollToItem(item);
    } else {
        view->setCurrentItem(nullptr);
    }
    --selecting_;
}

void ListBehaviour::reloadKeepingRow(QTreeWidget* view, const std::function<void()>& reload)
{
    const int before = rowOf(view->currentItem());
    reload();
    if (before < 0) return;
    int row = before;
    const QList<QTreeWidgetItem*> items = allItems(view);
    if (!itemOfRow(view, row) && !items.isEmpty()) row = rowOf(items.back());
    selectItem(view, itemOfRow(view, row));
}

bool ListBehaviour::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == popupViewport_) {
        const auto type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::RightButton) return false;
            if (type == QEvent::MouseButtonRelease) {
                if (QMenu* menu = popupMenu()) menu->popup(mouse->globalPosition().toPoint());
            }
            return true;  // the right button never changes the selection
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- MaximisedPlaces

namespace {
// Whether the window stands maximised: its frame in the main window's client area, or the
// window itself when it has no frame.
bool shownMaximised(const QWidget* window)
{
    if (const auto* frame = qobject_cast<const QMdiSubWindow*>(window->parentWidget())) return frame->isMaximized();
    return window->isWindow() && window->isMaximized();
}
} // namespace

MaximisedPlaces::MaximisedPlaces(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

QWidget* MaximisedPlaces::growingView() const
{
    if (growing_) return growing_;
    return window_->findChild<QAbstractItemView*>(QStringLiteral("lista"), Qt::FindDirectChildrenOnly);
}

bool MaximisedPlaces::eventFilter(QObject* watched, QEvent* event)
{
    // The window's layout has placed the controls for the event before its filters see it.
    const auto type = event->type();
    if (watched == window_ && (type == QEvent::Resize || type == QEvent::LayoutRequest || type == QEvent::Show))
        keepPlaces();
    return false;
}

void MaximisedPlaces::keepPlaces()
{
    if (placing_ || !window_->isVisible() || !window_->layout()) return;
    placing_ = true;
    QWidget* view = growingView();
    if (!shownMaximised(window_)) {
        if (view && lifted_.isValid()) {
            // The view is back at its own size, and the layout places the controls around it.
            view->setFixedSize(lifted_);
            lifted_ = QSize();
            window_->layout()->invalidate();
            window_->layout()->activate();
        }
        normalSize_ = window_->size();
        normalPlaces_.clear();
        for (QWidget* child : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->isWindow() && !child->isHidden()) normalPlaces_.append({child, child->geometry()});
        placing_ = false;
        return;
    }
    const QSize gained = window_->size() - normalSize_;
    if (normalSize_.isValid() && gained.width() >= 0 && gained.height() >= 0) {
        QRect list;
        for (const Place& p : normalPlaces_)
            if (view && p.widget == view) list = p.rect;
        // A view of fixed size grows only while the window is maximised.
        if (list.isValid() && view->minimumSize() == view->maximumSize()) {
            lifted_ = view->minimumSize();
            view->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
        for (const Place& p : normalPlaces_) {
            if (!p.widget) continue;
            if (list.isValid() && p.widget == view) {
                p.widget->setGeometry(p.rect.adjusted(0, 0, gained.width(), gained.height()));
                continue;
            }
            const int dx = list.isValid() && p.rect.left() > list.right() ? gained.width() : 0;
            const int dy = list.isValid() && p.rect.top() > list.bottom() ? gained.height() : 0;
            p.widget->setGeometry(p.rect.translated(dx, dy));
        }
    }
    placing_ = false;
}

// ---------------------------------------------------------------- ListWindow, ModalList

ListWindow::ListWindow(const QString& caption, QWidget* parent) : ListShape<QWidget>(caption, parent) {}

void ListWindow::closeWindow()
{
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

ModalList::ModalList(const QString& caption, QWidget* parent) : ListShape<QDialog>(caption, parent) {}

// ---------------------------------------------------------------- CheckColumn

CheckColumn::CheckColumn(QTreeWidget* view, int column) : QObject(view), view_(view), column_(column)
{
    view->header()->setSectionsClickable(true);
    connect(view->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == column_ && headerToggles_) toggleAll();
    });
    // Any change of an item's data in the column comes here: only a tick that differs from
    // the one last known is the user's.
    connect(view, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int changed) {
        if (changed != column_ || fromCode_ > 0) return;
        const bool now = isChecked(item, column_);
        if (item->data(column_, KnownTickRole).toBool() == now) return;
        item->setData(column_, KnownTickRole, now);
        emit tickedByUser(item, now);
    });
}

void CheckColumn::setCheckable(QTreeWidgetItem* item, bool checked)
{
    ++fromCode_;
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(column_, checked ? Qt::Checked : Qt::Unchecked);
    item->setData(column_, KnownTickRole, checked);
    --fromCode_;
}

void CheckColumn::setChecked(QTreeWidgetItem* item, bool checked)
{
    ++fromCode_;
    item->setCheckState(column_, checked ? Qt::Checked : Qt::Unchecked);
    item->setData(column_, KnownTickRole, checked);
    --fromCode_;
}

bool CheckColumn::isChecked(const QTreeWidgetItem* item, int column) { return item && item->checkState(column) == Qt::Checked; }

QList<QTreeWidgetItem*> CheckColumn::checkedItems() const
{
    QList<QTreeWidgetItem*> out;
    for (QTreeWidgetItem* item : allItems(view_))
        if (isChecked(item, column_)) out << item;
    return out;
}

void CheckColumn::toggleAll()
{
    toggle_ = !toggle_;
    for (QTreeWidgetItem* item : allItems(view_)) setChecked(item, toggle_);
    emit toggledAll(toggle_);
}

} // namespace core
