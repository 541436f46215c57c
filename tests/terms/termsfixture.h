#pragma once
// What the commercial terms tests share: the agency tree opened for a group, the agency
// limits window opened from its "Agencia" button for a selected node, the agency's lottery
// list opened from there, and the stand-in's stored rows.
#include "agencies/treefixture.h"
#include "terms/ctaage.h"
#include "terms/parven.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTreeWidget>

namespace termstest {

using namespace agencytest;

// Every row of a query, each as its values joined by "|".
inline QStringList storedRows(server::Server& s, const QString& sql, const QVariantList& binds = {})
{
    QStringList out;
    s.run([&](server::Call& c) {
        QSqlQuery q = c.exec(sql, binds);
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            out << values.join(QLatin1Char('|'));
        }
    });
    return out;
}

inline QStringList agencyLimits(server::Server& s, const QString& group, const QString& code)
{
    return storedRows(s, QStringLiteral("SELECT nombre, valor FROM agency_limits WHERE grp = ? AND codven = ? ORDER BY nombre"),
                      {group, code});
}

inline QStringList agencyParams(server::Server& s, const QString& group, const QString& code)
{
    return storedRows(s, QStringLiteral("SELECT * FROM agency_lottery_params WHERE grp = ? AND codven = ? ORDER BY codlot"),
                      {group, code});
}

struct TermsFixture : Fixture {
    agencies::ctaven* tree = nullptr;

    // Opens the tree for the group and selects the node of `code` (empty: the group's own).
    bool openTree(const QString& code, const QString& group = QStringLiteral("B01"),
                  const QString& name = QStringLiteral("BANCA DEMO"))
    {
        tree = open(group, name);
        if (!tree) return false;
        if (code.isEmpty()) {
            QTreeWidgetItem* root = tree->tlista->topLevelItem(0);
            if (!root) return false;
            QTest::mouseClick(tree->tlista->viewport(), Qt::LeftButton, {}, tree->tlista->visualItemRect(root).center());
            return true;
        }
        return click(tree, code);
    }

    // Runs `inside` on the limits window opened by the tree's "Agencia"; `inside` closes it.
    bool withLimits(const std::function<void(terms::ctaage*)>& inside)
    {
        bool ran = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* w = qobject_cast<terms::ctaage*>(d);
            if (!w) return d->reject();
            ran = true;
            inside(w);
            if (w->isVisible()) w->reject();
        });
        QTest::mouseClick(tree->b_agencia, Qt::LeftButton);
        return ran;
    }

    // Runs `inside` on the agency's lottery list opened from the limits window.
    bool withAgencyParams(const std::function<void(terms::parven*)>& inside)
    {
        bool ran = false;
        const bool opened = withLimits([&](terms::ctaage* limits) {
            ui::test::queueDialogAction([&](QDialog* d) {
                auto* w = qobject_cast<terms::parven*>(d);
                if (!w) return d->reject();
                ran = true;
                inside(w);
                if (w->isVisible()) w->reject();
            });
            QTest::mouseClick(limits->b_param, Qt::LeftButton);
            limits->reject();
        });
        return opened && ran;
    }
};

inline QTreeWidgetItem* rowItem(QTreeWidget* list, const QString& code)
{
    for (int r = 0; r < list->topLevelItemCount(); ++r)
        if (list->topLevelItem(r)->text(0).trimmed() == code) return list->topLevelItem(r);
    return nullptr;
}

// A key pressed in a widget of an active window, as the keyboard sends it.
inline void pressKey(QWidget* widget, Qt::Key key)
{
    QWidget* window = widget->window();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    widget->setFocus();
    QTest::keyClick(widget, key);
}

inline void saveGrab(QWidget* w, const QString& name) { w->grab().save(QStringLiteral("/tmp/%1.png").arg(name)); }

} // namespace termstest
