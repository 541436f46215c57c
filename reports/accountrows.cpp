#include "reports/accountrows.h"

#include "core/amounts.h"
#include "core/dates.h"
#include "core/report.h"

#include <array>
#include <utility>

namespace reports {

namespace {

using core::AmountStyle;
using core::amountOrZero;
using core::fitText;

QString blanks(int n) { return QString(n, u' '); }

QString amount(const QVariant& stored, int width) { return core::fitAmount(stored, width, AmountStyle::Fixed); }

QString dateColumn(const QVariant& value)
{
    return fitText(value.isNull() ? QVariant() : QVariant(core::showServerDate(value)), 10);
}

// A row is kept when an amount it tests does not read "0"; a Null is not "0".
bool shows(const QVariant& stored) { return stored.isNull() || core::formato_monto(stored) != QLatin1String("0"); }

QVariant negated(const QVariant& stored)
{
    if (stored.isNull()) return stored;
    if (stored.typeId() == QMetaType::Double || stored.typeId() == QMetaType::Float) return QVariant(-stored.toDouble());
    return QVariant(-stored.toLongLong());
}

// A column header: each caption starting at its column (counted from 1).
QString captions(std::initializer_list<std::pair<const char*, int>> placed)
{
    QString line;
    for (const auto& [caption, column] : placed) {
        line += blanks(column - 1 - int(line.size()));
        line += QLatin1String(caption);
    }
    return line;
}

// The footer of a report with one total: the rule, the label with the sum ending in the
// report's last column, and a line of one blank.
struct OneTotal {
    int width;
    const char* label;
    int gap;
    int sumWidth;
};

// A report of one amount a row: the rows whose amount does not read "0", each as its line,
// and the sum of those of them that count.
template <class Row, class Line, class Counted>
AccountLines oneTotalReport(const QList<Row>& rows, QVariant Row::*amountOf, Line line, Counted counted, OneTotal foot)
{
    AccountLines out;
    qint64 sum = 0;
    for (const Row& r : rows) {
        const QVariant& value = r.*amountOf;
        if (!shows(value)) continue;
        out.body << line(r);
        if (counted(r)) sum += amountOrZero(value);
    }
    out.footer = {QString(foot.width, u'-'), QLatin1String(foot.label) + blanks(foot.gap) + amount(sum, foot.sumWidth),
                  QStringLiteral(" ")};
    return out;
}

const AccountReport kReports[] = {
    {QStringLiteral("CU"), QStringLiteral("repluv"), QStringLiteral("REPORTE CUADRE DE CUENTAS"), 105},
    {QStringLiteral("CO"), QStringLiteral("repcov"), QStringLiteral("REPORTE COBRANZAS"), 90},
    {QStringLiteral("PA"), QStringLiteral("reppav"), QStringLiteral("REPORTE PAGOS"), 90},
    {QStringLiteral("PR"), QStringLiteral("repprv"), QStringLiteral("REPORTE PRESTAMOS"), 95},
    {QStringLiteral("PL"), QStringLiteral("replug"), QStringLiteral("REPORTE PLEXA"), 100},
};

QString columnHeader(const QString& code)
{
    if (code == QLatin1String("CU"))
        return captions({{"AGENCIA", 1}, {"FECHA", 16}, {"DEUDA", 37}, {"CUENTA", 52}, {"MOVIMIENTOS", 63},
                         {"DEPOSITOS", 81}, {"TOTAL", 101}});
    if (code == QLatin1String("CO")) return captions({{"AGENCIA", 1}, {"TELEFONO", 27}, {"TOTAL", 86}});
    if (code == QLatin1String("PA")) return captions({{"AGENCIA", 1}, {"BANCO", 27}, {"CUENTA", 38}, {"TOTAL", 86}});
    if (code == QLatin1String("PR")) return captions({{"AGENCIA", 1}, {"SALDO", 91}});
    return captions({{"FECHA", 1}, {"DEUDA", 28}, {"CUENTA", 44}, {"MOVIMIENTOS", 56}, {"DEPOSITOS", 75}, {"TOTAL", 96}});
}

bool figuresShow(const AccountRow& r) { return shows(r.deuda) || shows(r.cuenta) || shows(r.movimiento) || shows(r.deposito); }

// Five figures right-justified to `width`, each after `gap` blanks.
QString fiveFigures(const std::array<QVariant, 5>& figures, int gap, int width)
{
    QString out;
    for (const QVariant& f : figures) out += blanks(gap) + amount(f, width);
    return out;
}

} // namespace

const AccountReport* accountReport(const QString& code)
{
    for (const AccountReport& r : kReports)
        if (r.code == code) return &r;
    return nullptr;
}

bool accountOptionsValid(const QString& code, const QDate& from, const QDate& to, const QString& firstAgency,
                         const QString& lastAgency)
{
    if (from == to) return true;
    if (code == QLatin1String("CU")) return !firstAgency.isEmpty() && firstAgency == lastAgency;
    return code != QLatin1String("CO") && code != QLatin1String("PA");
}

QStringList accountReportHeader(const AccountReport& report, const QDate& from, const QDate& to)
{
    const bool oneDate = from == to || report.code == QLatin1String("CO") || report.code == QLatin1String("PA");
    const QString dates = oneDate ? QStringLiteral("FECHA : ") + core::showDate(from)
                                  : QStringLiteral("DESDE : ") + core::showDate(from) + QStringLiteral("  HASTA : ")
                                        + core::showDate(to);
    const QString rule(report.width, u'-');
    return {report.title, dates, rule, columnHeader(report.code), rule};
}

AccountRow AccountRow::read(const FieldOf& f)
{
    return {f(QStringLiteral("codven")),     f(QStringLiteral("nomven")),   f(QStringLiteral("fecmov")),
            f(QStringLiteral("deuda")),      f(QStringLiteral("cuenta")),   f(QStringLiteral("movimiento")),
            f(QStringLiteral("deposito")),   f(QStringLiteral("total"))};
}

CollectionRow CollectionRow::read(const FieldOf& f)
{
    return {f(QStringLiteral("codven")), f(QStringLiteral("nomven")), f(QStringLiteral("telven")), f(QStringLiteral("total"))};
}

PaymentRow PaymentRow::read(const FieldOf& f)
{
    return {f(QStringLiteral("codven")), f(QStringLiteral("nomven")), f(QStringLiteral("banco")), f(QStringLiteral("cuenta")),
            f(QStringLiteral("total"))};
}

LoanRow LoanRow::read(const FieldOf& f)
{
    return {f(QStringLiteral("codven")), f(QStringLiteral("nomven")), f(QStringLiteral("tipo")),
            f(QStringLiteral("fecmov")), f(QStringLiteral("monto")),  f(QStringLiteral("control"))};
}

AccountLines accountLines(const QList<AccountRow>& rows, bool withTotals)
{
    AccountLines out;
    std::array<qint64, 5> sums{};
    for (const AccountRow& r : rows) {
        if (!figuresShow(r)) continue;
        out.body << fitText(r.codven, 3) + u' ' + fitText(r.nomven, 10) + u' ' + dateColumn(r.fecmov)
                        + fiveFigures({r.deuda, r.cuenta, r.movimiento, r.deposito, r.total}, 2, 14);
        const QVariant figures[] = {r.deuda, r.cuenta, r.movimiento, r.deposito, r.total};
        for (size_t i = 0; i < sums.size(); ++i) sums[i] += amountOrZero(figures[i]);
    }
    if (withTotals)
        out.footer = {QString(105, u'-'),
                      QStringLiteral("TOTALES : ") + blanks(15)
                          + fiveFigures({sums[0], sums[1], sums[2], sums[3], sums[4]}, 1, 15),
                      QStringLiteral(" ")};
    return out;
}

AccountLines groupAccountLines(const QList<AccountRow>& rows)
{
    AccountLines out;
    for (const AccountRow& r : rows) {
        if (!figuresShow(r)) continue;
        out.body << dateColumn(r.fecmov) + blanks(5)
                        + fiveFigures({negated(r.deuda), negated(r.cuenta), negated(r.movimiento), negated(r.deposito),
                                       negated(r.total)},
                                      3, 14);
    }
    return out;
}

AccountLines collectionLines(const QList<CollectionRow>& rows)
{
    return oneTotalReport(
        rows, &CollectionRow::total,
        [](const CollectionRow& r) {
            return fitText(r.codven, 3) + u' ' + fitText(r.nomven, 20) + u' ' + fitText(r.telven, 50) + u' '
                   + amount(r.total, 14);
        },
        [](const CollectionRow&) { return true; }, {90, "TOTAL :", 69, 14});
}

AccountLines paymentLines(const QList<PaymentRow>& rows)
{
    return oneTotalReport(
        rows, &PaymentRow::total,
        [](const PaymentRow& r) {
            return fitText(r.codven, 3) + u' ' + fitText(r.nomven, 20) + blanks(2) + fitText(r.banco, 10) + u' '
                   + fitText(r.cuenta, 35) + blanks(3) + amount(r.total, 15);
        },
        [](const PaymentRow&) { return true; }, {90, "TOTAL :", 68, 15});
}

AccountLines loanLines(const QList<LoanRow>& rows)
{
    return oneTotalReport(
        rows, &LoanRow::monto,
        [](const LoanRow& r) {
            QVariant kind;
            if (!r.tipo.isNull()) {
                const QString t = r.tipo.toString().trimmed();
                kind = t == QLatin1String("P")   ? QStringLiteral("Préstamo")
                       : t == QLatin1String("C") ? QStringLiteral("Cuota")
                                                 : QStringLiteral("Saldo");
            }
            return fitText(r.codven, 3) + blanks(2) + fitText(r.nomven, 25) + blanks(10) + fitText(kind, 10) + blanks(10)
                   + dateColumn(r.fecmov) + blanks(9) + amount(r.monto, 16);
        },
        [](const LoanRow& r) { return !r.control.isNull() && r.control.toString().trimmed() == QLatin1String("1"); },
        {95, "TOTAL : ", 70, 17});
}

} // namespace reports
