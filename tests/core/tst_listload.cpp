// A list window's load that fails, over the lists that load through the shared load call:
// with the connection lost the list keeps the rows it showed and its action buttons are
// disabled; when the server answers again before the load ends (the heartbeat ticks under
// the call's message and reconnects), the failed load is an answer without rows and empties
// the list, leaving the buttons as they were.
#include "core/heartbeat.h"
#include "core/listwindow.h"
#include "core/login.h"
#include "support/mainfixture.h"
#include "support/standin.h"

#include <QPushButton>
#include <QTreeWidget>

namespace {
const QString kNoConnection = QStringLiteral("No hay conexión con el servidor.          ");

struct Button {
    QString name;
    bool enabled;
};
} // namespace

class TestListLoad : public QObject {
    Q_OBJECT
    testenv::MainFixture fx_;

private slots:
    void init()
    {
        fx_.startMain();
        fx_.env->logIn(QString::fromLatin1(server::demo::kGroupCode), QString::fromLatin1(server::demo::kGroupName));
        core::prepareCommands();
        core::workDate = QDate::currentDate();
        // The heartbeat's tick under the message only checks the connection: it is not one
        // of its tenth ticks, which would also poll for a system message.
        core::pollCounter = 1;
    }
    void cleanup() { fx_.stop(); }

    void failedReload_data()
    {
        QTest::addColumn<QString>("openItem");    // the main menu item that opens the window
        QTest::addColumn<QString>("window");      // the window's object name
        QTest::addColumn<QString>("insertItem");  // the popup item whose editor, closed, reloads the list
        QTest::addColumn<QString>("procedure");   // the list's load procedure, made to fail
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("actions");  // the buttons a lost connection disables
        QTest::addColumn<bool>("recovered");       // the server answers again under the message

        struct ListCase {
            const char* label;
            const char* openItem;
            const char* window;
            const char* insertItem;
            const char* procedure;
            const char* list;
            QStringList actions;
        };
        const QStringList three{"b_incluir", "b_modificar", "b_eliminar"};
        const ListCase lists[] = {
            {"agencies", "act_ven", "ctaven", "ven_incluir", "dspvev", "tlista", three},
            {"bank accounts", "act_bco", "ctabco", "bco_incluir", "dspbco", "lista", three},
            {"bank movements", "mov_bco", "movbco", "mbc_incluir", "dspmbc", "lista", three + QStringList{"b_depositos"}},
            {"group deposits", "mov_dpb", "movdpb", "dpb_incluir", "dspdpo", "lista", three},
            {"blocked numbers", "mov_blo", "movblo", "blo_incluir", "dspblv", "lista", {"b_incluir", "b_eliminar"}},
            {"users", "userx", "usuarios", "usr_incluir", "dspusr", "lista", three + QStringList{"b_permiso"}},
            {"messages", "men_sys", "mensajes", "men_incluir", "dspmen", "lista", {"b_incluir", "b_eliminar"}},
        };
        for (const ListCase& c : lists) {
            for (const bool recovered : {false, true}) {
                const QString label = QString::fromLatin1(c.label)
                    + (recovered ? QStringLiteral(": reconnected under the message, emptied")
                                 : QStringLiteral(": connection lost, rows kept"));
                QTest::newRow(qPrintable(label)) << QString::fromLatin1(c.openItem) << QString::fromLatin1(c.window)
                                                 << QString::fromLatin1(c.insertItem) << QString::fromLatin1(c.procedure)
                                                 << QString::fromLatin1(c.list) << c.actions << recovered;
            }
        }
    }

    void failedReload()
    {
        QFETCH(QString, openItem);
        QFETCH(QString, window);
        QFETCH(QString, insertItem);
        QFETCH(QString, procedure);
        QFETCH(QString, list);
        QFETCH(QStringList, actions);
        QFETCH(bool, recovered);

        QVERIFY(core::invokeMenuHandler(openItem));
        auto* w = fx_.main->findChild<QWidget*>(window);
        QVERIFY(w);
        auto* view = w->findChild<QTreeWidget*>(list);
        QVERIFY(view);
        const int rows = int(core::allItems(view).size());
        QVERIFY(rows > 0);
        QList<Button> before;
        for (const QString& name : actions) {
            auto* b = w->findChild<QPushButton*>(name);
            QVERIFY2(b, qPrintable(name));
            before << Button{name, b->isEnabled()};
        }

        // The load and its retry both fail; the heartbeat may tick while their message is up.
        fx_.server().clearCounters();
        fx_.server().failProcedure(procedure);
        ui::test::clearMessages();
        if (recovered) ui::test::duringNextMessage([] { core::timers_Timer(); });
        ui::test::queueDialogAction([](QDialog* d) { d->reject(); });
        QVERIFY(core::invokeMenuHandler(insertItem));
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QCOMPARE(fx_.server().executions(procedure), 2);
        QCOMPARE(testenv::messageTexts(), QStringList{kNoConnection});
        QCOMPARE(core::connectionLost, recovered ? 0 : 1);

        QCOMPARE(int(core::allItems(view).size()), recovered ? 0 : rows);
        for (const Button& b : before)
            QCOMPARE(w->findChild<QPushButton*>(b.name)->isEnabled(), recovered && b.enabled);

        // The next load that works shows the rows again.
        fx_.server().clearFaults();
        if (!recovered) core::timers_Timer();
        QCOMPARE(core::connectionLost, 0);
        ui::test::queueDialogAction([](QDialog* d) { d->reject(); });
        QVERIFY(core::invokeMenuHandler(insertItem));
        QCOMPARE(int(core::allItems(view).size()), rows);
    }
};

QTEST_MAIN(TestListLoad)
#include "tst_listload.moc"
