// Every total of the demo's reports and lists is the sum of its rows as they are shown: the
// rows' amounts and the total are read from the printed texts and added up as a user adds
// them, on whatever the demo's two sales days hold at a fixed server clock. Each check
// prints its total and the sum of its rows.
#include "reportfixture.h"

#include "operations/promnt.h"
#include "reconciliation/movclp.h"
#include "reconciliation/movlup.h"
#include "reports/repbco.h"
#include "reports/replup.h"
#include "reports/reprge.h"
#include "reports/reprve.h"
#include "reports/repvtq.h"

#include "core/dates.h"
#include "core/listwindow.h"
#include "core/mainwindow.h"

#include <QRegularExpression>
#include <optional>

using namespace reporttest;
using namespace reports;

namespace {

// An amount as the reports and lists write it ("1234.56", "-0.50", "0"), in cents.
std::optional<qint64> cents(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(-?)(\\d+)(?:\\.(\\d\\d))?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const qint64 value = m.captured(2).toLongLong() * 100 + m.captured(3).toLongLong();
    return m.captured(1).isEmpty() ? value : -value;
}

QString centsText(qint64 c)
{
    const qint64 a = c < 0 ? -c : c;
    return QStringLiteral("%1%2.%3").arg(c < 0 ? QStringLiteral("-") : QString()).arg(a / 100).arg(a % 100, 2, 10, QLatin1Char('0'));
}

// The word of a right-aligned field that ends at `end` (one past its last character); empty
// for blanks there. `aligned` is false when the line goes on past `end` without a blank.
QString fieldEndingAt(const QString& line, int end, bool& aligned)
{
    aligned = line.size() <= end || line.at(end) == u' ';
    if (line.size() < end) return QString();
    int start = end;
    while (start > 0 && line.at(start - 1) != u' ') --start;
    return line.mid(start, end - start);
}

struct Checked {
    QString caption;
    qint64 total = 0, sum = 0;
};

// Adds up the rows' amounts in the columns of the total line's amounts, as a user does with
// the printed texts: each amount of `total` (after its label) names a column by where it
// ends; a row's blank field there counts 0. `captions` name those columns in order.
// Prints each column's total and sum; an unreadable field fails the case.
std::vector<Checked> addUp(const QString& report, const QStringList& rows, const QString& total, const QStringList& captions)
{
    std::vector<Checked> out;
    static const QRegularExpression word(QStringLiteral("\\S+"));
    std::vector<int> ends;
    std::vector<qint64> totals;
    for (auto it = word.globalMatch(total); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (const auto c = cents(m.captured(0))) {
            ends.push_back(int(m.capturedEnd(0)));
            totals.push_back(*c);
        }
    }
    if (int(ends.size()) != captions.size()) {
        qWarning("%s: %d amounts in the total line, %d columns named: %s", qPrintable(report), int(ends.size()),
                 int(captions.size()), qPrintable(total));
        return out;
    }
    for (size_t col = 0; col < ends.size(); ++col) {
        Checked c{captions[int(col)], totals[col], 0};
        for (const QString& row : rows) {
            bool aligned = true;
            const QString text = fieldEndingAt(row, ends[col], aligned);
            const auto value = text.isEmpty() ? std::optional<qint64>(0) : cents(text);
            if (!aligned || !value) {
                qWarning("%s: %s of this row cannot be read: %s", qPrintable(report), qPrintable(c.caption), qPrintable(row));
                return {};
            }
            c.sum += *value;
        }
        qInfo("%s: %s total %s, its %d rows add up to %s", qPrintable(report), qPrintable(c.caption),
              qPrintable(centsText(c.total)), int(rows.size()), qPrintable(centsText(c.sum)));
        out.push_back(c);
    }
    return out;
}

// The report's body rows that its total adds up, and its total line.
struct Printed {
    QStringList rows;
    QString total;
};

Printed printed(const std::function<bool(const QString&)>& counted, const QString& totalLabel)
{
    Printed p;
    const QStringList shown = previewLines();
    for (const QString& line : core::sharedReport.body)
        if (counted(line)) p.rows << line;
    for (const QString& line : core::sharedReport.footer)
        if (line.trimmed().startsWith(totalLabel)) p.total = line;
    // What the buffers hold is what the preview shows.
    if (!shown.contains(p.total)) p.total.clear();
    return p;
}

bool every(const QString&) { return true; }

} // namespace

class TstDemoTotals : public QObject {
    Q_OBJECT
    Fixture f;
    QDate work_;

    // Emits the report as the window stands; false when nothing was previewed.
    bool emit_(ReportForm* w)
    {
        ui::test::clearMessages();
        w->bt_emitir->click();
        return ui::test::messages().empty() && !previewLines().isEmpty();
    }

    void expectTotals(const QString& report, const Printed& p, const QStringList& captions)
    {
        QVERIFY2(!p.total.isEmpty(), qPrintable(report + QStringLiteral(": no total line")));
        QVERIFY2(!p.rows.isEmpty(), qPrintable(report + QStringLiteral(": no rows")));
        const std::vector<Checked> columns = addUp(report, p.rows, p.total, captions);
        QCOMPARE(int(columns.size()), int(captions.size()));
        for (const Checked& c : columns)
            QVERIFY2(c.total == c.sum, qPrintable(QStringLiteral("%1: %2 printed %3, its rows add up to %4")
                                                      .arg(report, c.caption, centsText(c.total), centsText(c.sum))));
    }

    // The report window of a menu item, opened from it.
    ReportForm* openReport(const QString& item)
    {
        if (item == QLatin1String("rep_rve")) return f.open<reprve>(item);
        if (item == QLatin1String("rep_rge")) return f.open<reprge>(item);
        if (item == QLatin1String("rep_lup")) return f.open<replup>(item);
        if (item == QLatin1String("rep_bco")) return f.open<repbco>(item);
        return nullptr;
    }

private slots:
    // One stand-in for every case: the demo's two sales days at a clock that stands still
    // in the afternoon of its work date.
    void initTestCase()
    {
        f.start(true);
        f.server().setClock(QDateTime(QDate::currentDate(), QTime(16, 30, 0)));
        f.server().run([this](server::Call& c) { work_ = server::sales::workDate(c, QStringLiteral("B01")); });
        core::workDate = work_;
        core::groupName = QString::fromLatin1(server::demo::kGroupName);
    }
    void cleanupTestCase() { f.stop(); }
    void cleanup()
    {
        core::MainWindow::closeWorkWindows();
        ui::test::clearMessages();
    }

    void agencySales()
    {
        auto* w = f.open<repvtq>(QStringLiteral("rep_vtq"));
        QVERIFY(w);
        w->tx_desd->setDateFromCode(work_);
        w->tx_hast->setDateFromCode(work_);
        QVERIFY(emit_(w));  // every agency: the day's sales of each
        expectTotals(QStringLiteral("Ventas Agencias, TOTAL GENERAL"), printed(every, QStringLiteral("TOTAL VENTA")),
                     {QStringLiteral("MONTO")});

        // One agency's tickets over both days; a cancelled ticket is listed, never added.
        QVERIFY(leaveBox(w->tx_vend, QStringLiteral("001")));
        w->tx_desd->setDateFromCode(work_.addDays(-1));
        QVERIFY(emit_(w));
        const auto notCancelled = [](const QString& line) { return !line.contains(QLatin1String("ANULADO")); };
        expectTotals(QStringLiteral("Ventas Agencias, agency 001"), printed(notCancelled, QStringLiteral("TOTALES")),
                     {QStringLiteral("MONTO"), QStringLiteral("PREMIOS")});
    }

    // The reports chosen by a mode, each from its menu item with its dates (days back from
    // the work date; -1: the first of its month); `counted` matches the rows its total adds
    // up (an agency's subtotal, a bank movement under its account and a loan's own rows
    // stay out).
    void reportsByMode_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("fromBack");
        QTest::addColumn<int>("toBack");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("counted");
        const QStringList results = {"JUGADA", "COMISION", "PREMIOS", "TOTAL"};
        for (const char* mode : {"TOTALES", "RESUMIDO", "DETALLADO", "LOTERIAS"})
            QTest::addRow("Resultados Agencias, %s", mode)
                << "rep_rve" << QString::fromLatin1(mode) << 1 << 0 << results << "^(?!.*TOTAL AGENCIA)";
        const QStringList general = {"JUGADA", "COMISION", "PREMIOS", "TOT/BAN", "TOT/VEN", "TOTAL"};
        for (const char* mode : {"TOTALES", "LOTERIAS"})
            QTest::addRow("Resultados Generales, %s", mode) << "rep_rge" << QString::fromLatin1(mode) << 1 << 0 << general << "";
        QTest::newRow("Cuadre de Cuentas, CUENTAS")
            << "rep_lup" << "CUENTAS" << 0 << 0 << QStringList{"DEUDA", "CUENTA", "MOVIMIENTOS", "DEPOSITOS", "TOTAL"} << "";
        QTest::newRow("Cuadre de Cuentas, COBRANZAS") << "rep_lup" << "COBRANZAS" << 0 << 0 << QStringList{"TOTAL"} << "";
        QTest::newRow("Cuadre de Cuentas, PAGOS") << "rep_lup" << "PAGOS" << 0 << 0 << QStringList{"TOTAL"} << "";
        QTest::newRow("Cuadre de Cuentas, PRESTAMOS") << "rep_lup" << "PRESTAMOS" << -1 << 0 << QStringList{"SALDO"} << "Saldo";
        for (const char* mode : {"RESUMIDO", "DETALLADO"})
            QTest::addRow("Movimientos Bancarios, %s", mode)
                << "rep_bco" << QString::fromLatin1(mode) << 1 << 0 << QStringList{"SALDO"} << "^\\S";
    }
    void reportsByMode()
    {
        QFETCH(QString, item);
        QFETCH(QString, mode);
        QFETCH(int, fromBack);
        QFETCH(int, toBack);
        QFETCH(QStringList, captions);
        QFETCH(QString, counted);
        ReportForm* w = openReport(item);
        const auto date = [this](int back) { return back < 0 ? QDate(work_.year(), work_.month(), 1) : work_.addDays(-back); };
        auto* from = w ? w->findChild<core::DatePicker*>(QStringLiteral("tx_desde")) : nullptr;
        auto* to = w ? w->findChild<core::DatePicker*>(QStringLiteral("tx_hasta")) : nullptr;
        auto* modes = w ? w->findChild<QComboBox*>(QStringLiteral("tx_modo")) : nullptr;
        QVERIFY(from && to && modes);
        from->setDateFromCode(date(fromBack));
        to->setDateFromCode(date(toBack));
        choose(modes, mode);
        QVERIFY(emit_(w));
        if (item == QLatin1String("rep_bco"))
            testenv::grabTo(core::existing<core::ReportPreview>(), QStringLiteral("repbco_demo_") + mode);
        const QRegularExpression pattern(counted);
        const auto holds = [&pattern](const QString& line) { return pattern.match(line).hasMatch(); };
        expectTotals(QString::fromLatin1(QTest::currentDataTag()), printed(holds, QStringLiteral("TOTAL")), captions);
    }

    // "Cuenta Agencia" of every agency the reconciliation lists on the work date: its
    // lotteries and their agency total.
    void agencyAccounts()
    {
        auto* list = f.open<reconciliation::movlup>(QStringLiteral("mov_lup"));
        QVERIFY(list);
        QCOMPARE(list->shownDate(), work_);
        QStringList codes;
        for (int i = 0; i < list->rowCount(); ++i)
            codes << core::rawValue(list->lista->topLevelItem(i), reconciliation::movlup::cAgencia).toString();
        int withSales = 0;
        for (const QString& code : codes) {
            QStringList lines;
            for (int i = 0; i < list->rowCount(); ++i)
                if (core::rawValue(list->lista->topLevelItem(i), reconciliation::movlup::cAgencia).toString() == code)
                    list->lista->setCurrentItem(list->lista->topLevelItem(i));
            ui::test::queueDialogAction([&](QDialog* d) {
                if (auto* c = qobject_cast<reconciliation::movclp*>(d)) {
                    for (int i = 0; i < c->lista->count(); ++i) lines << c->lista->item(i)->text();
                    if (code == codes.first()) testenv::grabTo(c, QStringLiteral("movclp_demo"));
                }
                d->reject();
            });
            list->b_cuenta_Click();
            QCOMPARE(ui::test::unansweredDialogs(), 0);
            const QString total = lines.isEmpty() ? QString() : lines.last();
            if (!total.startsWith(QLatin1String("TOTAL AGENCIA"))) continue;  // "<no hay información>"
            ++withSales;
            // Its rows stand between the two rules under the heading.
            expectTotals(QStringLiteral("Cuenta Agencia ") + code, {lines.mid(2, lines.size() - 4), total},
                         {QStringLiteral("MONTO"), QStringLiteral("COMISION"), QStringLiteral("PREMIOS"),
                          QStringLiteral("TOTAL")});
            if (QTest::currentTestFailed()) return;
        }
        QVERIFY(withSales > 0);
    }

    // The sales monitor's table of every lottery: each game's total and the whole day's.
    void salesMonitor()
    {
        auto* w = testenv::openFromMenu<operations::promnt>(QStringLiteral("pro_mnt"));
        QVERIFY(w);
        w->b_aceptar_Click();
        QStringList lines;
        for (int i = 0; i < w->lista->count(); ++i) lines << w->lista->item(i)->text();
        QVERIFY(!lines.isEmpty());
        const QString total = lines.last();
        // The lotteries' rows: "code - name" and their amounts.
        static const QRegularExpression lottery(QStringLiteral("^\\S{3} - "));
        const QStringList rows = lines.filter(lottery);
        expectTotals(QStringLiteral("Ventas en Línea"), {rows, total.startsWith(QLatin1String("TOTALES")) ? total : QString()},
                     {QStringLiteral("Triple"), QStringLiteral("Terminal"), QStringLiteral("Tpl Zod"),
                      QStringLiteral("Ter Zod"), QStringLiteral("Doblete"), QStringLiteral("Tripleta"),
                      QStringLiteral("Total")});
    }
};

QTEST_MAIN(TstDemoTotals)
#include "tst_demototals.moc"
