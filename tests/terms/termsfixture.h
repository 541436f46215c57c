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

// Lottery parameter rows with gaps, as an operator's server may hold them (the demo's are
// whole): the row of lottery 010 with Null values, commissions and prizes partly, one
// quota, the status and the payment mode; for an agency, also no row at all for the
// lotteries other than 001 to 005, 010, 020 and 040. `owner` is an agency, or the group
// itself for the group's own rows.
inline void gappedParams(server::Server& s, const QString& group, const QString& owner)
{
    const bool agency = owner != group;
    const QString table = agency ? QStringLiteral("agency_lottery_params") : QStringLiteral("group_lottery_params");
    const QString ofOwner = agency ? QStringLiteral(" AND codven = ?") : QString();
    QVariantList binds = {group};
    if (agency) binds << owner;
    exec(s, QStringLiteral("UPDATE %1 SET comtpl = NULL, comzod = NULL, cupter = NULL, pretpx = NULL, prezod = NULL, "
                           "stasrt = NULL%2 WHERE grp = ? AND codlot = '010'%3")
                .arg(table, agency ? QStringLiteral(", pagven = NULL") : QString(), ofOwner),
         binds);
    if (agency)
        exec(s, QStringLiteral("DELETE FROM agency_lottery_params WHERE grp = ? AND codven = ? "
                               "AND codlot NOT IN ('001', '002', '003', '004', '005', '010', '020', '040')"),
             binds);
}

// Amounts at the default scale: one unit is 100000000.
inline void useDefaultScale()
{
    core::SYSTEM_MOD = 100000000;
    core::JUGADA_SYS = 100000000;
}

struct TermsFixture : Fixture {
    agencies::ctaven* tree = nullptr;

    // The session of the agency fixture, amounts at the default scale.
    void start()
    {
        Fixture::start();
        useDefaultScale();
    }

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

    // Runs `inside` on the limits window opened by the tree's "Agencia".
    bool withLimits(const std::function<void(terms::ctaage*)>& inside);
    // Runs `inside` on the agency's lottery list opened from the limits window.
    bool withAgencyParams(const std::function<void(terms::parven*)>& inside);
};

// Runs `inside` on the modal dialog of type T that a click on `opener` shows; the dialog is
// closed afterwards if `inside` left it open. False when no such dialog was shown.
template <class T>
bool withDialog(QPushButton* opener, const std::function<void(T*)>& inside)
{
    bool ran = false;
    ui::test::queueDialogAction([&](QDialog* d) {
        auto* w = qobject_cast<T*>(d);
        if (!w) return d->reject();
        ran = true;
        inside(w);
        if (w->isVisible()) w->reject();
    });
    QTest::mouseClick(opener, Qt::LeftButton);
    return ran;
}

inline bool TermsFixture::withLimits(const std::function<void(terms::ctaage*)>& inside)
{
    return withDialog<terms::ctaage>(tree->b_agencia, inside);
}

inline bool TermsFixture::withAgencyParams(const std::function<void(terms::parven*)>& inside)
{
    bool ran = false;
    const bool opened = withLimits([&](terms::ctaage* limits) {
        ran = withDialog<terms::parven>(limits->b_param, inside);
        limits->reject();
    });
    return opened && ran;
}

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

// Replaces a box's text as the user does: focus, select all, type.
inline void retype(QLineEdit* box, const QString& text)
{
    focusBox(box);
    box->selectAll();
    typeText(box, text);
}

// Clicks a list row by its code (with Ctrl to add it to the selection).
inline void clickRow(QTreeWidget* list, const QString& code, Qt::KeyboardModifiers mods = {})
{
    QTreeWidgetItem* item = rowItem(list, code);
    QVERIFY2(item, qPrintable(code));
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, list->visualItemRect(item).center());
}

} // namespace termstest
