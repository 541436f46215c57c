// The message list "Mensajes", its editor and the recipients window against the stand-in:
// writing a message and addressing it, the message just saved among others, the checks,
// the lost connection, all-or-nothing recipients, delete, receipts and the search.
#include "users/mensajes.h"
#include "users/mensajes_e.h"
#include "users/mensajes_v.h"
#include "core/look.h"
#include "usersfixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

using namespace userstest;
using users::mensajes;
using users::mensajes_e;
using users::mensajes_v;

namespace {
const QString kIncomplete = QStringLiteral("Datos incompletos. No se pudo actualizar el registro.     ");
enum { cNumber, cDate, cTime, cText };
enum { vTick, vCode, vName };

// Writes a text in the editor and presses Aceptar; `between` runs after the save, before
// the list reloads.
std::function<void(QDialog*)> writeMessage(const QString& text, std::function<void()> between = {})
{
    return [text, between](QDialog* d) {
        auto* e = qobject_cast<mensajes_e*>(d);
        if (!e || !focusBox(e->tx_texm)) return d->reject();
        typeText(e->tx_texm, text);
        QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
        if (between) between();
    };
}
} // namespace

class TestMensajes : public QObject {
    Q_OBJECT
    Fixture fx_;

    mensajes* open() { return fx_.open<mensajes>(QStringLiteral("men_sys")); }
    QStringList recipients(qint64 number)
    {
        return column(fx_.server(), "SELECT codven FROM group_message_recipients WHERE nummen = ? ORDER BY rowid", {number});
    }
    qint64 numberOf(const QString& text)
    {
        return scalar(fx_.server(), "SELECT nummen FROM group_messages WHERE texto = ?", {text}).toLongLong();
    }
    // Opens the recipients window on its own; `inside` must close it.
    void recipientsWindow(int mode, qint64 number, const std::function<void(mensajes_v*)>& inside)
    {
        mensajes_v v(mode, number);
        v.Form_Load();
        ui::test::queueDialogAction([&](QDialog* d) { inside(qobject_cast<mensajes_v*>(d)); });
        ui::execDialog(&v);
        QCOMPARE(ui::test::unansweredDialogs(), 0);
    }

private slots:
    void init() { fx_.start(); }
    void cleanup() { fx_.stop(); }

    void listShowsTheNewestFirst()
    {
        mensajes* w = open();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Mensajes"));
        const QStringList numbers = columnTexts(w->lista, cNumber);
        QCOMPARE(numbers.size(), 3);  // the group's own messages only
        QStringList sorted = numbers;
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        QCOMPARE(numbers, sorted);
        QVERIFY(numbers.first().size() == 6 && numbers.first().startsWith(QStringLiteral("00000")));
        QCOMPARE(w->lista->currentItem(), w->lista->topLevelItem(0));
        QCOMPARE(w->lista->topLevelItem(0)->text(cText), QStringLiteral("NUEVOS TOPES DE VENTA PARA EL TRIPLE A PARTIR DE MAÑANA."));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d-\\d{4}$")).match(w->lista->topLevelItem(0)->text(cDate)).hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(w->lista->topLevelItem(0)->text(cTime)).hasMatch());
    }

    void writeAddressAndSeeReceipts()
    {
        mensajes* w = open();
        QVERIFY(w);
        QString caption, editorCaption;
        QStringList ticked;
        bool acceptOn = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            editorCaption = d->windowTitle();
            writeMessage(QStringLiteral("  cierre a las 8 pm  "))(d);
        });
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* v = qobject_cast<mensajes_v*>(d);
            caption = v->windowTitle();
            acceptOn = v->b_aceptar->isEnabled();
            // Three agencies, chosen out of list order; one ticked and unticked again.
            for (const char* code : {"006", "002", "011", "020", "020"}) clickTick(v->lista, rowWith(v->lista, vCode, code));
            ticked = trimmed(columnTexts(v->lista, vCode));
            QTest::mouseClick(v->b_aceptar, Qt::LeftButton);
        });
        QTest::mouseClick(w->b_incluir, Qt::LeftButton);
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QCOMPARE(editorCaption, QStringLiteral("Mensaje - Incluir"));
        QCOMPARE(caption, QStringLiteral("Mensajes - Seleccionar Agencias"));
        QVERIFY(acceptOn);
        QCOMPARE(core::formMode, 1);
        const qint64 number = numberOf(QStringLiteral("CIERRE A LAS 8 PM"));
        QVERIFY(number > 0);
        QCOMPARE(w->lista->topLevelItem(0)->text(cNumber), QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0')));
        QCOMPARE(w->lista->topLevelItem(0)->text(cText), QStringLiteral("CIERRE A LAS 8 PM"));
        QCOMPARE(fx_.server().executions(QStringLiteral("actsme")), 3);
        QCOMPARE(recipients(number), (QStringList{"002", "006", "011"}));  // in list order
        QCOMPARE(scalar(fx_.server(), "SELECT author FROM group_messages WHERE nummen = ?", {number}).toString(),
                 QStringLiteral("ADMIN"));

        // Two agencies receive it; a double click shows the recipients with their receipts.
        exec(fx_.server(), "UPDATE group_message_recipients SET received = 1 WHERE nummen = ? AND codven <> '006'", {number});
        QStringList codes;
        QList<bool> receipts;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* v = qobject_cast<mensajes_v*>(d);
            caption = v->windowTitle();
            acceptOn = v->b_aceptar->isEnabled();
            codes = trimmed(columnTexts(v->lista, vCode));
            receipts = ticks(v->lista);
            d->reject();
        });
        QTest::mouseDClick(w->lista->viewport(), Qt::LeftButton, {}, w->lista->visualItemRect(w->lista->topLevelItem(0)).center());
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QCOMPARE(caption, QStringLiteral("Mensajes - Recibidos"));
        QVERIFY(!acceptOn);
        QCOMPARE(codes, (QStringList{"002", "006", "011"}));
        QCOMPARE(receipts, (QList<bool>{true, false, true}));
    }

    void anotherUsersMessageIsNeverAddressed()
    {
        mensajes* w = open();
        QVERIFY(w);
        ui::test::queueDialogAction(writeMessage(QStringLiteral("mio"), [this] {
            // A second session writes meanwhile, with a newer number.
            exec(fx_.server(), "INSERT INTO group_messages (grp, fecmov, hormov, texto, author) "
                               "VALUES ('B01', '2026-12-12', '10:00:00', 'DE OTRO', 'SUPERVISOR')");
        }));
        ui::test::queueDialogAction([](QDialog* d) {
            auto* v = qobject_cast<mensajes_v*>(d);
            clickTick(v->lista, rowWith(v->lista, vCode, QStringLiteral("001")));
            QTest::mouseClick(v->b_aceptar, Qt::LeftButton);
        });
        QTest::mouseClick(w->b_incluir, Qt::LeftButton);
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QCOMPARE(w->lista->topLevelItem(0)->text(cText), QStringLiteral("DE OTRO"));
        QCOMPARE(currentText(w->lista, cText), QStringLiteral("MIO"));  // the window selected this user's message
        QCOMPARE(recipients(numberOf(QStringLiteral("MIO"))), QStringList{"001"});
        QVERIFY(recipients(numberOf(QStringLiteral("DE OTRO"))).isEmpty());
    }

    void blankTextIsRefusedInTheEditor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "     ";
    }
    void blankTextIsRefusedInTheEditor()
    {
        QFETCH(QString, text);
        mensajes* w = open();
        QVERIFY(w);
        bool stillOpen = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<mensajes_e*>(d);
            focusBox(e->tx_texm);
            typeText(e->tx_texm, text);
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
            stillOpen = e->isVisible();
            QTest::mouseClick(e->b_cancelar, Qt::LeftButton);
        });
        QTest::mouseClick(w->b_incluir, Qt::LeftButton);
        QCOMPARE(ui::test::unansweredDialogs(), 0);  // no recipient window either
        QVERIFY(stillOpen);
        EXPECT_ONE_MESSAGE(kIncomplete, ui::Icon::Warning);
        QCOMPARE(fx_.server().executions(QStringLiteral("actmen")), 0);
        QCOMPARE(w->lista->topLevelItemCount(), 3);
    }

    void lostSaveOpensNoRecipients()
    {
        mensajes* w = open();
        QVERIFY(w);
        const int loads = fx_.server().executions(QStringLiteral("dspmen"));
        ui::test::queueDialogAction([this](QDialog* d) {
            fx_.server().failNext(2, server::FailMode::BeforeServer);  // the save and its retry
            writeMessage(QStringLiteral("se pierde"))(d);
        });
        QTest::mouseClick(w->b_incluir, Qt::LeftButton);
        QCOMPARE(ui::test::unansweredDialogs(), 0);  // only the editor was shown
        QCOMPARE(core::connectionLost, 1);
        QCOMPARE(numberOf(QStringLiteral("SE PIERDE")), qint64(0));
        QVERIFY(fx_.server().executions(QStringLiteral("dspmen")) >= loads);  // the list tried to reload
        QCOMPARE(w->lista->topLevelItemCount(), 3);
        QVERIFY(!w->b_incluir->isEnabled());
        QVERIFY(!w->b_eliminar->isEnabled());
        QVERIFY(w->b_salir->isEnabled());
    }

    void recipientsAreAddedAllOrNone()
    {
        const qint64 number = numberOf(QStringLiteral("NUEVOS TOPES DE VENTA PARA EL TRIPLE A PARTIR DE MAÑANA."));
        exec(fx_.server(), "CREATE TEMP TRIGGER fail_second BEFORE INSERT ON group_message_recipients WHEN NEW.codven = '003' "
                           "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        recipientsWindow(1, number, [](mensajes_v* v) {
            for (const char* code : {"001", "003", "004"}) clickTick(v->lista, rowWith(v->lista, vCode, code));
            QTest::mouseClick(v->b_aceptar, Qt::LeftButton);
        });
        QCOMPARE(fx_.server().executions(QStringLiteral("actsme")), 2);
        QVERIFY(recipients(number).isEmpty());
    }

    void editorTyping()
    {
        mensajes_e e;
        e.Form_Load();
        QString afterTyping, afterPaste, afterBreak, full;
        bool savedByEnter = false;
        ui::test::queueDialogAction([&](QDialog*) {
            focusBox(e.tx_texm);
            typeText(e.tx_texm, QStringLiteral("hola ñu"));
            afterTyping = e.tx_texm->toPlainText();
            QGuiApplication::clipboard()->setText(QStringLiteral(" pegado"));
            e.tx_texm->paste();
            afterPaste = e.tx_texm->toPlainText();
            QTest::keyClick(e.tx_texm, Qt::Key_Return, Qt::ControlModifier);
            typeText(e.tx_texm, QStringLiteral("x"));
            afterBreak = e.tx_texm->toPlainText();
            typeText(e.tx_texm, QString(300, QLatin1Char('z')));
            full = e.tx_texm->toPlainText();
            QTest::keyClick(e.tx_texm, Qt::Key_Return);
            savedByEnter = !e.isVisible();
            if (e.isVisible()) e.reject();
        });
        ui::execDialog(&e);
        QCOMPARE(afterTyping, QStringLiteral("HOLA ÑU"));
        QCOMPARE(afterPaste, QStringLiteral("HOLA ÑU pegado"));
        QCOMPARE(afterBreak, QStringLiteral("HOLA ÑU pegado\nX"));
        QCOMPARE(full.size(), 254);  // the line break takes two of the 255
        QVERIFY(savedByEnter);
        QVERIFY(e.saved());
        const QString stored = scalar(fx_.server(), "SELECT texto FROM group_messages ORDER BY nummen DESC LIMIT 1").toString();
        QCOMPARE(stored, QString(full).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
        QCOMPARE(stored.size(), 255);
        QCOMPARE(e.sentText(), stored);
    }

    // A line break typed in the editor is stored as CR LF and shows as a line break when the
    // list shows the message again; at the box's edge a break needs its two characters.
    void lineBreaksRoundTrip()
    {
        mensajes* w = open();
        QVERIFY(w);
        QString refusedBreak, takenBreak;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<mensajes_e*>(d);
            if (!e || !focusBox(e->tx_texm)) return d->reject();
            typeText(e->tx_texm, QStringLiteral("linea 1"));
            QTest::keyClick(e->tx_texm, Qt::Key_Return, Qt::ControlModifier);
            typeText(e->tx_texm, QStringLiteral("linea 2  "));
            QTest::keyClick(e->tx_texm, Qt::Key_Return, Qt::ControlModifier);
            typeText(e->tx_texm, QStringLiteral("  "));
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
        });
        ui::test::queueDialogAction([](QDialog* d) { d->reject(); });  // no recipients now
        QTest::mouseClick(w->b_incluir, Qt::LeftButton);
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        const QString stored = scalar(fx_.server(), "SELECT texto FROM group_messages ORDER BY nummen DESC LIMIT 1").toString();
        QCOMPARE(stored, QStringLiteral("LINEA 1\r\nLINEA 2  \r\n"));
        QCOMPARE(w->lista->topLevelItem(0)->text(cText), QStringLiteral("LINEA 1\nLINEA 2  \n"));

        // Opened again, the list reads the stored break as a break.
        QPointer<mensajes> closed(w);
        QTest::mouseClick(w->b_salir, Qt::LeftButton);
        QTRY_VERIFY(!closed);
        mensajes* again = open();
        QVERIFY(again);
        QCOMPARE(again->lista->topLevelItem(0)->text(cText), QStringLiteral("LINEA 1\nLINEA 2  \n"));

        // 254 characters leave no room for a break; 253 do.
        mensajes_e e;
        e.Form_Load();
        ui::test::queueDialogAction([&](QDialog*) {
            focusBox(e.tx_texm);
            typeText(e.tx_texm, QString(254, u'a'));
            QTest::keyClick(e.tx_texm, Qt::Key_Return, Qt::ControlModifier);
            refusedBreak = e.tx_texm->toPlainText();
            QTest::keyClick(e.tx_texm, Qt::Key_Backspace);
            QTest::keyClick(e.tx_texm, Qt::Key_Return, Qt::ControlModifier);
            typeText(e.tx_texm, QStringLiteral("b"));
            takenBreak = e.tx_texm->toPlainText();
            QTest::mouseClick(e.b_aceptar, Qt::LeftButton);
        });
        ui::execDialog(&e);
        QCOMPARE(refusedBreak, QString(254, u'A'));
        QCOMPARE(takenBreak, QString(253, u'A') + QStringLiteral("\n"));
        const QString edge = scalar(fx_.server(), "SELECT texto FROM group_messages ORDER BY nummen DESC LIMIT 1").toString();
        QCOMPARE(edge, QString(253, u'A') + QStringLiteral("\r\n"));
    }

    void deleteSendsTheRawNumber()
    {
        exec(fx_.server(), "INSERT INTO group_messages (nummen, grp, fecmov, hormov, texto, author) "
                           "VALUES (42, 'B01', '2026-12-12', '09:00:00', 'NUMERO 42', 'ADMIN')");
        mensajes* w = open();
        QVERIFY(w);
        QVERIFY(clickRow(w->lista, cNumber, QStringLiteral("000042")));
        ui::test::queueAnswer(ui::Answer::Cancel);
        QTest::mouseClick(w->b_eliminar, Qt::LeftButton);
        EXPECT_ONE_MESSAGE(QStringLiteral("¿Desea eliminar el registro seleccionado?     "), ui::Icon::Question);
        QCOMPARE(fx_.server().executions(QStringLiteral("actmen")), 0);

        ui::test::clearMessages();
        ui::test::queueAnswer(ui::Answer::Ok);
        QAction* item = fx_.main->item(QStringLiteral("men_eliminar"));  // the popup's item
        QVERIFY(item);
        item->trigger();
        QCOMPARE(fx_.server().executions(QStringLiteral("actmen")), 1);
        QCOMPARE(scalar(fx_.server(), "SELECT count(*) FROM group_messages WHERE nummen = 42").toInt(), 0);
        QVERIFY(!rowWith(w->lista, cNumber, QStringLiteral("000042")));
        QCOMPARE(w->lista->topLevelItemCount(), 3);
    }

    void emptyListNotices()
    {
        exec(fx_.server(), "DELETE FROM group_message_recipients");
        exec(fx_.server(), "DELETE FROM group_messages WHERE grp = 'B01'");
        mensajes* w = open();
        QVERIFY(w);
        QCOMPARE(w->lista->topLevelItemCount(), 0);
        QTest::mouseClick(w->b_eliminar, Qt::LeftButton);
        EXPECT_ONE_MESSAGE(QStringLiteral("No hay registros para eliminar.          "), ui::Icon::Information);
        ui::test::clearMessages();
        QTest::mouseDClick(w->lista->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        EXPECT_ONE_MESSAGE(QStringLiteral("No hay registros para configurar.          "), ui::Icon::Information);
        QCOMPARE(ui::test::unansweredDialogs(), 0);
    }

    void receiptsCannotBeChanged()
    {
        const qint64 number = numberOf(QStringLiteral("EL LUNES ES FERIADO: LOS SORTEOS DE LA MAÑANA SE MANTIENEN."));
        QList<bool> loaded, afterClick, afterHeader;
        QString boxAfterHeader;
        bool acceptOn = true;
        recipientsWindow(2, number, [&](mensajes_v* v) {
            loaded = ticks(v->lista);
            acceptOn = v->b_aceptar->isEnabled();
            clickTick(v->lista, v->lista->topLevelItem(0));
            clickTick(v->lista, v->lista->topLevelItem(2));
            afterClick = ticks(v->lista);
            focusBox(v->lista);
            QTest::keyClick(v->lista, '0');
            clickHeader(v->lista, vTick);
            afterHeader = ticks(v->lista);
            boxAfterHeader = v->tx_busc->text();
            QTest::keyClick(v->lista, Qt::Key_Escape);
        });
        QCOMPARE(loaded, (QList<bool>{true, true, false, true, false}));
        QVERIFY(!acceptOn);
        QCOMPARE(afterClick, loaded);
        QCOMPARE(afterHeader, loaded);
        QCOMPARE(boxAfterHeader, QString());
        QCOMPARE(fx_.server().executions(QStringLiteral("actsme")), 0);
    }

    void headerTicksAllThenNone()
    {
        const qint64 number = numberOf(QStringLiteral("EL LUNES ES FERIADO: LOS SORTEOS DE LA MAÑANA SE MANTIENEN."));
        QList<bool> loaded, first, second, third;
        recipientsWindow(1, number, [&](mensajes_v* v) {
            loaded = ticks(v->lista);
            clickHeader(v->lista, vTick);
            first = ticks(v->lista);
            clickHeader(v->lista, vTick);
            second = ticks(v->lista);
            clickHeader(v->lista, vCode);  // another header does nothing to the ticks
            clickHeader(v->lista, vTick);
            third = ticks(v->lista);
            QTest::mouseClick(v->b_cancelar, Qt::LeftButton);
        });
        const qsizetype agencies = testenv::agencyCodes(fx_.server()).size();
        QCOMPARE(loaded.size(), agencies);
        QCOMPARE(loaded.count(true), 5);  // the recipients already
        QCOMPARE(first, QList<bool>(agencies, true));
        QCOMPARE(second, QList<bool>(agencies, false));
        QCOMPARE(third, QList<bool>(agencies, true));
        QCOMPARE(fx_.server().executions(QStringLiteral("actsme")), 0);
    }

    void searchByCode_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("notFound");
        QTest::newRow("first of several") << QStringList{"0"} << "0" << "001" << false;
        QTest::newRow("three characters") << QStringList{"0", "1", "1"} << "011" << "011" << false;
        QTest::newRow("fourth starts afresh") << QStringList{"0", "1", "1", "a"} << "A" << "A01" << false;
        QTest::newRow("lower case as capitals") << QStringList{"a", "0"} << "A0" << "A01" << false;
        QTest::newRow("no match keeps the row") << QStringList{"0", "9"} << "09" << "001" << true;
        QTest::newRow("backspace searches again") << QStringList{"0", "2", "\b", "1", "2"} << "012" << "012" << false;
    }
    void searchByCode()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, box);
        QFETCH(QString, row);
        QFETCH(bool, notFound);
        const qint64 number = numberOf(QStringLiteral("RECUERDEN CERRAR LA CAJA ANTES DE LAS 10 PM."));
        QString typedBox, selected, afterClick = QStringLiteral("?");
        QList<bool> before, after;
        recipientsWindow(1, number, [&](mensajes_v* v) {
            before = ticks(v->lista);
            focusBox(v->lista);
            for (const QString& k : keys) {
                if (k == QLatin1String("\b"))
                    QTest::keyClick(v->lista, Qt::Key_Backspace);
                else
                    QTest::keyClick(v->lista, k.at(0).toLatin1());
            }
            typedBox = v->tx_busc->text();
            selected = currentText(v->lista, vCode);
            after = ticks(v->lista);
            clickRow(v->lista, vName, QStringLiteral("LA SUERTE"));
            afterClick = v->tx_busc->text();
            QTest::mouseClick(v->b_cancelar, Qt::LeftButton);
        });
        QCOMPARE(typedBox, box);
        QCOMPARE(selected, row);
        QCOMPARE(after, before);  // the search never ticks
        QCOMPARE(afterClick, QString());
        QCOMPARE(testenv::messageTexts().contains(QStringLiteral("Código no existe.          ")), notFound);
    }

    void lostLoadKeepsRowsAndDisablesButtons()
    {
        mensajes* w = open();
        QVERIFY(w);
        fx_.server().failProcedure(QStringLiteral("dspmen"));
        QVERIFY(!w->cargar_mensajes());
        QCOMPARE(w->lista->topLevelItemCount(), 3);
        QVERIFY(!w->b_incluir->isEnabled());
        QVERIFY(!w->b_eliminar->isEnabled());
        // The popup still writes a message.
        fx_.server().clearFaults();
        fx_.env->connect();
        fx_.env->bindSession(kGroup, QStringLiteral("ADMIN"));
        core::connectionLost = 0;
        ui::test::queueDialogAction(writeMessage(QStringLiteral("por el menu")));
        ui::test::queueDialogAction([](QDialog* d) { d->reject(); });
        fx_.main->item(QStringLiteral("men_incluir"))->trigger();
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QVERIFY(numberOf(QStringLiteral("POR EL MENU")) > 0);
        QCOMPARE(w->lista->topLevelItemCount(), 4);
        QVERIFY(!w->b_incluir->isEnabled());
    }
};

QTEST_MAIN(TestMensajes)
#include "tst_mensajes.moc"
