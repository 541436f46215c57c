#pragma once
// What the user and message tests share: the main window with its popups, a session of the
// demo group logged in as its office user, the windows opened from their menu items, and
// reading a list's rows.
#include "core/login_menus.h"
#include "support/keys.h"
#include "support/mainfixture.h"
#include "support/standin.h"
#include "support/testenv.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>

namespace userstest {

using testenv::column;
using testenv::exec;
using testenv::clickHeader;
using testenv::focusBox;
using testenv::scalar;
using testenv::typeText;

inline const QString kGroup = QStringLiteral("B01");

struct Fixture : testenv::MainFixture {
    void start()
    {
        startMain();
        env->connect();
        env->bindSession(kGroup, QStringLiteral("ADMIN"));
        core::loginUser = QStringLiteral("ADMIN");
        core::groupName = QStringLiteral("BANCA DEMO");
        core::menus_plx();
        core::menus_ven();
    }

    // Opens a window from its menu item and waits until it shows.
    template <class T>
    T* open(const QString& item)
    {
        return testenv::openFromMenu<T>(item);
    }
};

using testenv::columnTexts;

inline QStringList trimmed(QStringList texts)
{
    for (QString& t : texts) t = t.trimmed();
    return texts;
}

// The row whose column text, trimmed, is `text`; null when none.
inline QTreeWidgetItem* rowWith(const QTreeWidget* list, int column, const QString& text)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(column).trimmed() == text) return list->topLevelItem(i);
    return nullptr;
}

inline QString currentText(const QTreeWidget* list, int column)
{
    return list->currentItem() ? list->currentItem()->text(column).trimmed() : QString();
}

inline bool clickRow(QTreeWidget* list, int column, const QString& text, Qt::MouseButton button = Qt::LeftButton)
{
    QTreeWidgetItem* item = rowWith(list, column, text);
    if (!item) return false;
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), button, {}, list->visualItemRect(item).center());
    return true;
}

// Clicks a row's check box.
inline bool clickTick(QTreeWidget* list, QTreeWidgetItem* item)
{
    if (!item) return false;
    list->scrollToItem(item);
    const QRect r = list->visualItemRect(item);
    const int indent = list->style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2 + 4;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.left() + indent, r.center().y()));
    return true;
}

inline QList<bool> ticks(const QTreeWidget* list)
{
    QList<bool> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << (list->topLevelItem(i)->checkState(0) == Qt::Checked);
    return out;
}

} // namespace userstest
