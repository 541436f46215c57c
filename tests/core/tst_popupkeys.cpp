// Enter and Escape while a drop-down or a calendar is open act on that popup alone, in every
// work window and editor that has one: Escape closes the popup and leaves the window open,
// the next Escape does what the window's cancel button does; Enter chooses the entry under
// the cursor and presses no button of the window. Every date box is the program's own, and
// a date typed over its whole text selected is taken there.
#include "core/dates.h"
#include "core/listwindow.h"
#include "core/login.h"
#include "reconciliation/context.h"
#include "server/operations.h"
#include "support/datetyping.h"
#include "support/keys.h"
#include "support/mainfixture.h"
#include "support/standin.h"
#include "platform/printing.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <functional>
#include <memory>

namespace {

const QDate kWorkDate(2026, 3, 14);

// Where the box under test lives: the work window its menu item opens (none for an
// editor opened straight from the menu), then each modal window on the way, opened by a
// popup item of the window before it or by a button of that name in it.
struct Path {
    QString window;
    QStringList modals;
};

QWidget* boxIn(QWidget* top, const QString& name)
{
    return top ? top->findChild<QWidget*>(name) : nullptr;
}

// Opens a box's popup as the user does: a press on the arrow of a drop-down or a date box.
bool openPopup(QWidget* box)
{
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
    // The press opens it; the release would land on the list opened over the box.
    QTest::mousePress(box, Qt::LeftButton, {}, arrow.center());
    return QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; });
}

// The widget that gets the keys of the open popup.
QWidget* popupKeyTarget()
{
    QWidget* popup = QApplication::activePopupWidget();
    QWidget* focus = popup ? popup->focusWidget() : nullptr;
    return focus ? focus : popup;
}

// A box the user can choose in: enabled, and a drop-down with more than one entry.
bool usable(QWidget* box)
{
    auto* combo = qobject_cast<QComboBox*>(box);
    return box->isEnabled() && (!combo || combo->count() > 1);
}

// Makes the box under test usable as a user would first: "box=TEXT" chooses the entry TEXT of
// another drop-down, "box#N" its entry N; "list+" ticks the rows of a list one at a time
// until the box under test is usable. False when that cannot be done.
bool prepare(QWidget* top, const QString& setup, QWidget* box)
{
    if (setup.isEmpty()) return true;
    if (setup.endsWith(QLatin1Char('+'))) {
        auto* list = top->findChild<QListWidget*>(setup.chopped(1));
        if (!list) return false;
        for (int i = 0; i < list->count() && !usable(box); ++i) {
            if (i > 0) list->item(i - 1)->setCheckState(Qt::Unchecked);
            list->item(i)->setCheckState(Qt::Checked);
        }
        return usable(box);
    }
    const bool byText = setup.contains(QLatin1Char('='));
    const QString name = setup.section(byText ? QLatin1Char('=') : QLatin1Char('#'), 0, 0);
    const QString what = setup.section(byText ? QLatin1Char('=') : QLatin1Char('#'), 1);
    auto* combo = top->findChild<QComboBox*>(name);
    if (!combo) return false;
    const int index = byText ? combo->findText(what) : what.toInt();
    if (index < 0 || index >= combo->count()) return false;
    // Chosen, then left, as the user does: some boxes settle their choice on leaving.
    if (!testenv::focusBox(combo)) return false;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    combo->clearFocus();
    return QTest::qWaitFor([box] { return usable(box); });
}

// What the box holds, for telling a choice made from one that was not.
QVariant valueOf(QWidget* box)
{
    if (auto* combo = qobject_cast<QComboBox*>(box)) return combo->currentText();
    if (auto* date = qobject_cast<QDateEdit*>(box)) return date->date();
    return {};
}

} // namespace

class TestPopupKeys : public QObject {
    Q_OBJECT
    testenv::MainFixture fixture_;

    // Runs `check` on the window or editor of the path, opened as the menu and the buttons
    // open it; an editor still open after the check is closed. False when one of them never
    // opened.
    bool runOn(const Path& path, const std::function<void(QWidget*)>& check)
    {
        QWidget* top = nullptr;
        if (!path.window.isEmpty()) {
            if (!core::invokeMenuHandler(path.window)) return false;
            top = core::activeWorkWindow();
            if (!top || !QTest::qWaitForWindowExposed(top)) return false;
        }
        if (path.modals.isEmpty()) {
            check(top);
            return true;
        }
        return openModal(top, path.modals, check);
    }

    bool openModal(QWidget* from, QStringList steps, const std::function<void(QWidget*)>& check)
    {
        const QString step = steps.takeFirst();
        bool opened = false;
        bool inner = true;
        // A step that opened no dialog leaves its action queued: the next dialog, of a later
        // case, is then only closed.
        auto here = std::make_shared<bool>(true);
        ui::test::queueDialogAction([&, here](QDialog* dialog) {
            if (!*here) {
                dialog->reject();
                return;
            }
            opened = QTest::qWaitForWindowActive(dialog);
            if (opened) {
                if (steps.isEmpty())
                    check(dialog);
                else
                    inner = openModal(dialog, steps, check);
            }
            if (dialog->isVisible()) dialog->reject();
        });
        auto* button = from ? from->findChild<QPushButton*>(step) : nullptr;
        if (button && button->isVisible())
            button->click();
        else
            core::invokeMenuHandler(step);
        *here = false;
        return opened && inner;
    }

    static QWidget* windowOf(QWidget* top)
    {
        auto* frame = top ? qobject_cast<QMdiSubWindow*>(top->parentWidget()) : nullptr;
        return frame ? static_cast<QWidget*>(frame) : top;
    }

    struct Row {
        QString window;
        QStringList modals;
        QString box;
        QString setup;
        bool date;  // a date box, not a drop-down
    };
    static QList<Row> table()
    {
        QList<Row> rows;
        const auto add = [&rows](const char* window, const QStringList& modals, const char* box, const char* setup, bool date) {
            rows.append({QString::fromLatin1(window), modals, QString::fromLatin1(box), QString::fromLatin1(setup), date});
        };
        // A drop-down, and a date box.
        const auto row = [&add](const char* window, const QStringList& modals, const char* box, const char* setup = "") {
            add(window, modals, box, setup, false);
        };
        const auto date = [&add](const char* window, const QStringList& modals, const char* box) {
            add(window, modals, box, "", true);
        };
        // Work windows.
        row("pro_mnt", {}, "lt_lote");
        row("pro_mnt", {}, "lt_vend");
        date("pro_mnt", {}, "tx_fech");
        date("mov_prm", {}, "tx_fech");
        date("mov_bco", {}, "tx_fech");
        date("mov_lup", {}, "tx_fech");
        row("rep_bco", {}, "lt_bco1");
        row("rep_bco", {}, "lt_bco2");
        date("rep_bco", {}, "tx_desde");
        date("rep_bco", {}, "tx_hasta");
        row("rep_bco", {}, "tx_modo");
        row("rep_vtq", {}, "tx_vend");
        row("rep_vtq", {}, "tx_caja", "tx_vend#1");
        date("rep_vtq", {}, "tx_desd");
        date("rep_vtq", {}, "tx_hast");
        row("rep_vtq", {}, "tx_stat", "tx_vend#1");
        row("rep_rve", {}, "lt_vend1");
        row("rep_rve", {}, "lt_vend2");
        date("rep_rve", {}, "tx_desde");
        date("rep_rve", {}, "tx_hasta");
        row("rep_rve", {}, "tx_modo");
        row("rep_rve", {}, "tx_lote", "tx_modo=LOTERIAS");
        row("rep_rve", {}, "tx_tipx", "tx_modo=LOTERIAS");
        date("rep_rge", {}, "tx_desde");
        date("rep_rge", {}, "tx_hasta");
        row("rep_rge", {}, "tx_modo");
        row("rep_rge", {}, "tx_lote", "tx_modo=LOTERIAS");
        row("rep_lup", {}, "lt_vend1");
        row("rep_lup", {}, "lt_vend2");
        date("rep_lup", {}, "tx_desde");
        date("rep_lup", {}, "tx_hasta");
        row("rep_lup", {}, "tx_modo");
        // Editors and other modal windows.
        row("act_ven", {"ven_incluir"}, "tx_staven");
        row("act_ven", {"ven_incluir"}, "tx_tipcre");
        row("act_ven", {"ven_incluir"}, "tx_pagven");
        row("act_ven", {"ven_agencia"}, "tx_jmin");
        row("act_ven", {"ven_agencia"}, "tx_jmiz");
        row("act_ven", {"ven_agencia"}, "tx_jmis");
        row("act_ven", {"ven_agencia"}, "tx_tmin");
        row("act_ven", {"ven_agencia", "b_param", "b_modificar"}, "tx_pago");
        row("userx", {"usr_incluir"}, "tx_vend");
        row("mov_blo", {"blo_incluir"}, "tx_numero", "lista+");
        row("mov_blo", {"blo_incluir"}, "tx_signo", "lista+");
        row("mov_bco", {"mbc_incluir"}, "tx_codbco");
        row("mov_bco", {"mbc_incluir"}, "tx_tipmov");
        row("mov_bco", {"mbc_incluir"}, "tx_codven");
        row("mov_dpb", {"dpb_incluir"}, "tx_codbco");
        date("mov_dpb", {"dpb_incluir"}, "tx_fech");
        row("mov_lup", {"lup_incluir"}, "tx_codven");
        row("mov_lup", {"lup_incluir"}, "tx_tipmov");
        row("mov_lup", {"lup_movim", "b_incluir"}, "tx_tipo");
        row("mov_lup", {"lup_depot", "b_incluir"}, "tx_codbco");
        row("mov_lup", {"lup_depot", "b_incluir"}, "tx_tipmov");
        row("", {"par_prn"}, "tx_impr");
        row("", {"par_prn"}, "tx_modp");
        return rows;
    }
    // Every box of the table, or its date boxes alone.
    static void addRows(bool datesOnly = false)
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("modals");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("setup");
        // Each row is named by its way there and its box: "mov_bco > mbc_incluir: tx_codbco".
        for (const Row& r : table()) {
            if (datesOnly && !r.date) continue;
            QStringList way = r.modals;
            if (!r.window.isEmpty()) way.prepend(r.window);
            const QString name = way.join(QStringLiteral(" > ")) + QStringLiteral(": ") + r.box;
            QTest::newRow(qPrintable(name)) << r.window << r.modals << r.box << r.setup;
        }
    }

private slots:
    void initTestCase()
    {
        server::sales::setDemoDays(false);
        fixture_.startMain(1400, 900);
        fixture_.env->logIn(QStringLiteral("B01"), QStringLiteral("BANCA DEMO"));
        core::workDate = kWorkDate;
        // The symbols' names, as the log-in loads them, for the boxes of numbers.
        QVERIFY(core::loadSymbols());
        printing::test::reset();
        printing::test::setPrinters(QStringList{QStringLiteral("REPORTES"), QStringLiteral("OFICINA")});
        // An agency with a movement of the day, for the windows opened from its row.
        testenv::exec(fixture_.server(),
                      QStringLiteral("INSERT INTO account_movements (grp, codven, fecha, tipmov, concep, monto) "
                                     "VALUES ('B01', '001', ?, 1, 'AJUSTE', 100000000)"),
                      {kWorkDate.toString(Qt::ISODate)});
        fixture_.server().setClock(QDateTime(kWorkDate, QTime(10, 0, 0)));
        reconciliation::resetContext();
    }
    void cleanupTestCase()
    {
        fixture_.stop();
        printing::test::reset();
        reconciliation::resetContext();
        server::sales::setDemoDays(true);
    }
    // Each case starts with no popup and no work window open.
    void cleanup()
    {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        if (fixture_.main) fixture_.main->mdiArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void escapeClosesThePopupAlone_data() { addRows(); }
    void escapeClosesThePopupAlone()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, modals);
        QFETCH(QString, box);
        QFETCH(QString, setup);
        bool checked = false;
        const bool opened = runOn({window, modals}, [&](QWidget* top) {
            QPointer<QWidget> shown = windowOf(top);
            QWidget* target = boxIn(top, box);
            QVERIFY2(target && prepare(top, setup, target), qPrintable(setup));
            QVERIFY2(target->isVisible() && target->isEnabled(), qPrintable(box));
            QVERIFY(testenv::focusBox(target));
            QVERIFY(openPopup(target));
            QPointer<QWidget> popup = QApplication::activePopupWidget();
            QTest::keyClick(popupKeyTarget(), Qt::Key_Escape);
            QTRY_VERIFY(!popup || !popup->isVisible());
            QVERIFY(!QApplication::activePopupWidget());
            QVERIFY2(shown && shown->isVisible(), "the window closed with its popup");
            // The next Escape is the window's.
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus && shown->isAncestorOf(focus));
            QTest::keyClick(focus, Qt::Key_Escape);
            QTRY_VERIFY(!shown || !shown->isVisible());
            checked = true;
        });
        QVERIFY(opened);
        QVERIFY(checked);
    }

    // The table names every drop-down and date box that the windows it opens offer when
    // they open (a box enabled only by a choice made first is named with that choice), each
    // date box as one.
    void everyBoxHasARow()
    {
        QStringList unlisted;  // "way: box" of each box without a row
        const QString asDate = QStringLiteral(" (date)");
        QMap<QPair<QString, QStringList>, QStringList> named;
        for (const Row& r : table()) named[{r.window, r.modals}] << r.box + (r.date ? asDate : QString());
        for (auto it = named.cbegin(); it != named.cend(); ++it) {
            QStringList found;
            const bool opened = runOn({it.key().first, it.key().second}, [&](QWidget* top) {
                for (QWidget* w : top->findChildren<QWidget*>()) {
                    const bool date = qobject_cast<QDateEdit*>(w);
                    const bool box = qobject_cast<QComboBox*>(w) || date;
                    if (box && w->isVisible() && w->isEnabled()) found << w->objectName() + (date ? asDate : QString());
                }
            });
            QVERIFY2(opened, qPrintable(it.key().first));
            QStringList steps = it.key().second;
            if (!it.key().first.isEmpty()) steps.prepend(it.key().first);
            const QString way = steps.join(QStringLiteral(" > "));
            for (const QString& name : found)
                if (!it.value().contains(name)) unlisted << way + QStringLiteral(": ") + name;
            cleanup();
        }
        QVERIFY2(unlisted.isEmpty(), qPrintable(unlisted.join(QStringLiteral(", "))));
    }

    // Every date box is the program's own, and takes a date typed over its whole text
    // selected as a new date typed from the day (the way each selection is made, and a part
    // selected, are tried on "Reporte - Ventas Agencias").
    void aDateTypedOverTheWholeDate_data() { addRows(true); }
    void aDateTypedOverTheWholeDate()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, modals);
        QFETCH(QString, box);
        bool checked = false;
        const bool opened = runOn({window, modals}, [&](QWidget* top) {
            auto* picker = qobject_cast<core::DatePicker*>(boxIn(top, box));
            QVERIFY2(picker, qPrintable(box + QStringLiteral(" is not the program's date box")));
            QVERIFY2(picker->isVisible() && picker->isEnabled(), qPrintable(box));
            const QDate shown(2026, 12, 16), typed(2026, 12, 14);
            picker->setDateFromCode(shown);
            QSignalSpy reported(picker, &core::DatePicker::changedByUser);
            QVERIFY(testenv::focusBox(picker));
            QVERIFY(testenv::clickAtCaret(picker, 4));
            QVERIFY(testenv::selectInDate(picker, QStringLiteral("Ctrl+A")));
            QVERIFY(testenv::typeIntoFocus(QStringLiteral("14122026\t")));
            QVERIFY(!picker->hasFocus());
            QCOMPARE(picker->text(), core::showDate(typed));
            QCOMPARE(picker->completedDate(), typed);
            QCOMPARE(reported.count(), 1);
            checked = true;
        });
        QVERIFY(opened);
        QVERIFY(checked);
    }

    void enterChoosesTheEntry_data() { addRows(); }
    void enterChoosesTheEntry()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, modals);
        QFETCH(QString, box);
        QFETCH(QString, setup);
        bool checked = false;
        const bool opened = runOn({window, modals}, [&](QWidget* top) {
            QPointer<QWidget> shown = windowOf(top);
            QWidget* target = boxIn(top, box);
            QVERIFY2(target && prepare(top, setup, target), qPrintable(setup));
            QVERIFY2(target->isVisible() && target->isEnabled(), qPrintable(box));
            QVERIFY(testenv::focusBox(target));
            // Every button of the window, watched: Enter in the popup presses none of them.
            QList<QPair<QString, std::shared_ptr<QSignalSpy>>> clicks;
            for (QPushButton* button : top->findChildren<QPushButton*>())
                clicks.append({button->objectName(), std::make_shared<QSignalSpy>(button, &QPushButton::clicked)});
            const QVariant before = valueOf(target);
            QVariant expected;
            QVERIFY(openPopup(target));
            QPointer<QWidget> popup = QApplication::activePopupWidget();
            if (auto* combo = qobject_cast<QComboBox*>(target)) {
                QVERIFY2(combo->count() > 1, "the drop-down offers no other entry");
                // The entry after the one under the cursor, or before it when that is the last.
                const int from = combo->view()->currentIndex().row();
                QTest::keyClick(popupKeyTarget(), from < combo->count() - 1 ? Qt::Key_Down : Qt::Key_Up);
                expected = combo->view()->currentIndex().data().toString();
            } else {
                // The day before, in the calendar.
                expected = before.toDate().addDays(-1);
                QTest::keyClick(popupKeyTarget(), Qt::Key_Left);
            }
            QTest::keyClick(popupKeyTarget(), Qt::Key_Return);
            QTRY_VERIFY(!popup || !popup->isVisible());
            QCOMPARE(valueOf(target), expected);
            QVERIFY(expected != before);
            for (const auto& [name, spy] : clicks) QVERIFY2(spy->isEmpty(), qPrintable(name + QStringLiteral(" was pressed")));
            QVERIFY2(shown && shown->isVisible(), "the window closed with its popup");
            checked = true;
        });
        QVERIFY(opened);
        QVERIFY(checked);
    }
};

QTEST_MAIN(TestPopupKeys)
#include "tst_popupkeys.moc"
