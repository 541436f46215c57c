#pragma once
// What the agency tests share: the main window with the agency popup, the tree window
// opened from its menu item for a group, finding and clicking its nodes, and reading or
// changing the stand-in's data.
#include "agencies/ctaven.h"
#include "core/listwindow.h"
#include "support/keys.h"
#include "support/mainfixture.h"
#include "support/standin.h"
#include "support/testenv.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSqlRecord>
#include <QTreeWidget>

namespace agencytest {

using testenv::exec;
using testenv::scalar;

// Every stored column of one agency, for before/after comparisons.
inline QVariantList storedRow(server::Server& s, const QString& group, const QString& code)
{
    QVariantList out;
    s.run([&](server::Call& c) {
        QSqlQuery q = c.exec(QStringLiteral("SELECT * FROM agencies WHERE grp = ? AND codven = ?"), {group, code});
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i) out << q.value(i);
    });
    return out;
}

// A fresh stand-in, a connected session and a shown main window (with its popup menus).
struct Fixture : testenv::MainFixture {
    void start()
    {
        startMain();
        env->connect();
    }

    // Logs the session in for a group and opens the tree from its menu item.
    agencies::ctaven* open(const QString& group = QString::fromLatin1(server::demo::kGroupCode),
                           const QString& name = QString::fromLatin1(server::demo::kGroupName))
    {
        env->bindSession(group);
        core::groupName = name;
        return testenv::openFromMenu<agencies::ctaven>(QStringLiteral("act_ven"));
    }
};

inline QTreeWidgetItem* node(agencies::ctaven* w, const QString& code)
{
    for (QTreeWidgetItem* item : core::allItems(w->tlista)) {
        const int row = core::rowOf(item);
        if (row >= 1 && w->agencyRows()[size_t(row)].text(agencies::AgencyRow::Code) == code) return item;
    }
    return nullptr;
}

inline bool click(agencies::ctaven* w, const QString& code, Qt::MouseButton button = Qt::LeftButton)
{
    QTreeWidgetItem* item = node(w, code);
    if (!item) return false;
    QTest::mouseClick(w->tlista->viewport(), button, {}, w->tlista->visualItemRect(item).center());
    return true;
}

using testenv::focusBox;
using testenv::typeText;
using testenv::clickHeader;

inline QString selectedCode(agencies::ctaven* w) { return w->selectedNodeText().left(3); }

} // namespace agencytest
