// Amounts typed key by key as users of either custom write them, in the group's deposit
// editor and in the reconciliation's new movement (a signed box): what each stores, or that
// the editor refuses it and sends nothing, its box saying why. ctest runs this program under
// es_CL.UTF-8 and under C.UTF-8 (core_tst_typedamounts_es_CL, _C); every row holds in both.
#include "reconciliation/reconfixture.h"

#include "banking/movdpb.h"
#include "banking/movdpb_e.h"
#include "core/inputfilters.h"
#include "core/look.h"
#include "reconciliation/movlup_e.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <clocale>

using namespace recontest;

namespace {

const QString kInvalid = QStringLiteral("Monto no es válido.          ");
constexpr qlonglong kRefused = -1;  // the editor refuses the text: nothing is stored

// What an amount box showed once the amount was typed, and what its save did.
struct Typed {
    QString text;
    bool red = false;    // the text in the colour of a text that is no amount
    QString note;        // the note shown under the box, empty when none
    QString tooltip;
    bool noteInside = false;  // the note lies wholly inside the editor
    bool stayedOpen = false;
    QString noteAfter;   // the note after a refused save, the box focused again
};

// Types into a box as the keyboard does: QTest::keyClicks, or key by key where the keypad's
// decimal key types the comma.
void typeAmount(QLineEdit* box, const QString& typed)
{
    if (typed.contains(QChar(testenv::kKeypadComma)))
        testenv::typeText(box, typed);
    else
        QTest::keyClicks(box, typed);
}

Typed lookAt(QDialog* editor, QLineEdit* box, QColor normal)
{
    Typed t;
    t.text = box->text();
    t.red = core::textColour(box) != normal;
    const QLabel* note = core::amountNote(box);
    if (note && note->isVisible()) {
        t.note = note->text();
        t.noteInside = editor->rect().contains(note->geometry());
    }
    t.tooltip = box->toolTip();
    return t;
}

} // namespace

class TestTypedAmounts : public QObject {
    Q_OBJECT
    Fixture fx_;

    // A deposit typed in "Depósitos Banca - Incluir", number D-1 into account 001; saved with
    // Return, as a user ends it.
    Typed typeDeposit(const QString& typed, const QString& grab)
    {
        banking::movdpb* list = testenv::openFromMenu<banking::movdpb>(QStringLiteral("mov_dpb"));
        if (!list) return {};
        Typed seen;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<banking::movdpb_e*>(d);
            if (!e || !focusBox(e->tx_codbco)) return d->reject();
            QTest::keyClicks(e->tx_codbco, QStringLiteral("001"));
            QTest::keyClick(e->tx_codbco, Qt::Key_Tab);  // leaving it matches the account
            focusBox(e->tx_nummov);
            QTest::keyClicks(e->tx_nummov, QStringLiteral("D-1"));
            QTest::keyClick(e->tx_nummov, Qt::Key_Tab);
            if (!e->tx_monto->hasFocus()) return d->reject();
            const QColor normal = core::textColour(e->tx_monto);
            typeAmount(e->tx_monto, typed);
            seen = lookAt(e, e->tx_monto, normal);
            if (!grab.isEmpty()) testenv::grabTo(e, grab);
            QTest::keyClick(e->tx_monto, Qt::Key_Return);
            seen.stayedOpen = e->isVisible();
            if (!seen.stayedOpen) return;
            seen.noteAfter = lookAt(e, e->tx_monto, normal).note;
            d->reject();
        });
        list->b_incluir_Click();
        return seen;
    }

    // A movement typed in the reconciliation's "Movimientos - Incluir" for agency 003, saved
    // with a click on "Aceptar".
    Typed typeMovement(const QString& typed, const QString& grab)
    {
        reconciliation::movlup* list = fx_.open();
        if (!list) return {};
        Typed seen;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<reconciliation::movlup_e*>(d);
            if (!e || !activate(e) || !focusBox(e->tx_codven)) return d->reject();
            QTest::keyClicks(e->tx_codven, QStringLiteral("003"));
            if (!focusBox(e->tx_monto)) return d->reject();
            const QColor normal = core::textColour(e->tx_monto);
            typeAmount(e->tx_monto, typed);
            seen = lookAt(e, e->tx_monto, normal);
            if (!grab.isEmpty()) testenv::grabTo(e, grab);
            e->b_aceptar->click();
            seen.stayedOpen = e->isVisible();
            if (seen.stayedOpen) d->reject();
        });
        list->b_incluir_Click();
        return seen;
    }

private slots:
    // The locale ctest gives is the one the program runs in: a locale the machine lacks would
    // leave it in C unseen.
    void initTestCase()
    {
        const QByteArray wanted = qgetenv("LC_ALL");
        QVERIFY2(!wanted.isEmpty(), "run under a locale: LC_ALL");
        QCOMPARE(QByteArray(std::setlocale(LC_NUMERIC, nullptr)), wanted);
        const bool spanish = wanted.startsWith("es_CL");
        QCOMPARE(QLocale::system().name(), spanish ? QStringLiteral("es_CL") : QStringLiteral("C"));
        QCOMPARE(QLocale::system().decimalPoint(), spanish ? QStringLiteral(",") : QStringLiteral("."));
    }
    void init()
    {
        fx_.start();
        exec(fx_.server(), "DELETE FROM deposits WHERE numero = 'D-1'");
    }
    void cleanup() { fx_.stop(); }

    void typedAmounts_data()
    {
        QTest::addColumn<bool>("deposit");  // else the reconciliation's movement
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qlonglong>("stored");  // in stored units, or kRefused
        QTest::addColumn<QString>("why");       // how the note begins, for a refused text
        const QString decimals = QStringLiteral("Más de dos decimales");
        const QString separator = QStringLiteral("Un punto o una coma de más");
        const auto row = [](bool deposit, const char* tag, const QString& typed, qlonglong stored, const QString& why = {}) {
            QTest::addRow("%s: %s", deposit ? "deposit" : "movement", tag) << deposit << typed << stored << why;
        };
        for (const bool deposit : {true, false}) {
            row(deposit, "thousands point and decimal comma", "1.234,56", units(1234.56));
            row(deposit, "the keypad's decimal comma", testenv::onKeypad("1.234,56"), units(1234.56));
            row(deposit, "two thousands points", "1.234.567", units(1234567));
            row(deposit, "decimal point", "1234.56", units(1234.56));
            row(deposit, "decimal comma", "1234,56", units(1234.56));
            row(deposit, "the keypad's comma alone", testenv::onKeypad("1234,5"), units(1234.5));
            row(deposit, "a point before three digits at the end", "12.345", units(12345));
            row(deposit, "thousands and a decimal point", "1.234.5", units(1234.5));
            row(deposit, "a comma before the decimals", "0,75", units(0.75));
            row(deposit, "four digits after a point", "1.2345", kRefused, decimals);
            row(deposit, "three decimals after a comma", "1234,567", kRefused, decimals);
            row(deposit, "three decimals after a point", "1234.567", kRefused, decimals);
            row(deposit, "a thousands comma", "1,234.56", kRefused, separator);
            row(deposit, "a comma after decimals", "1.23,4", kRefused, separator);
            row(deposit, "two decimal points", "1.2.3", kRefused, separator);
        }
        row(false, "a minus typed first", "-1.234,56", units(-1234.56));
        row(false, "a minus typed last turns the sign", "1.234.567-", units(-1234567));
        row(false, "a negative thousands comma", "-1,234.5", kRefused, separator);
    }
    void typedAmounts()
    {
        QFETCH(bool, deposit);
        QFETCH(QString, typed);
        QFETCH(qlonglong, stored);
        QFETCH(QString, why);
        const bool refused = stored == kRefused;
        // What the box shows: the keys as typed, a minus typed last put in front.
        QString shown = typed;
        shown.replace(QChar(testenv::kKeypadComma), u',');
        if (shown.endsWith(u'-')) shown = u'-' + shown.chopped(1);
        QString grab;
        if (QTest::currentDataTag() == QLatin1String("deposit: thousands point and decimal comma")) grab = QStringLiteral("movdpb_e_grouped");
        if (QTest::currentDataTag() == QLatin1String("deposit: four digits after a point")) grab = QStringLiteral("movdpb_e_refused");
        if (QTest::currentDataTag() == QLatin1String("movement: a thousands comma")) grab = QStringLiteral("movlup_e_refused");
        fx_.server().clearCounters();

        const Typed seen = deposit ? typeDeposit(typed, grab) : typeMovement(typed, grab);
        QCOMPARE(seen.text, shown);
        QCOMPARE(seen.red, refused);
        QCOMPARE(seen.stayedOpen, refused);
        if (refused) {
            QVERIFY2(seen.note.startsWith(why), qPrintable(seen.note));
            QVERIFY(seen.noteInside);
            QCOMPARE(seen.tooltip, seen.note);
            EXPECT_ONE_MESSAGE(kInvalid, ui::Icon::Warning);
            QCOMPARE(fx_.server().executions(deposit ? "actdpo" : "actmlp"), 0);
            // The save gives the box the focus again, and its note with it.
            if (deposit) QCOMPARE(seen.noteAfter, seen.note);
        } else {
            QCOMPARE(seen.note, QString());
            QCOMPARE(seen.tooltip, QString());
            QVERIFY2(ui::test::messages().empty(), qPrintable(testenv::messageTexts().join(u'|')));
        }
        const QVariant kept = deposit
            ? scalar(fx_.server(), "SELECT monto FROM deposits WHERE numero = 'D-1' AND codbco = '001'")
            : scalar(fx_.server(), "SELECT monto FROM account_movements WHERE codven = '003'");
        if (refused)
            QVERIFY2(kept.isNull(), qPrintable(kept.toString()));
        else
            QCOMPARE(kept.toLongLong(), stored);
    }
};

QTEST_MAIN(TestTypedAmounts)
#include "tst_typedamounts.moc"
