#include "reports/resultrows.h"

#include "core/amounts.h"
#include "core/dates.h"
#include "core/report.h"

namespace reports {

namespace {

using core::AmountStyle;
using core::amountOrZero;
using core::fitAmount;
using core::fitText;

QString blanks(int n) { return QString(n, u' '); }

QString dateLine(const QString& label, const QString& from, const QString& to)
{
    return label + from + QStringLiteral("  HASTA : ") + to;
}

// The four amount columns of an agency results line, from column 43 to 108.
QString agencyAmounts(const AgencyResultRow& row)
{
    return fitAmount(row.xmonto, 15, AmountStyle::Display) + blanks(2) + fitAmount(row.xcomision, 15, AmountStyle::Fixed)
           + blanks(2) + fitAmount(row.xpremio, 15, AmountStyle::Display) + blanks(2)
           + fitAmount(row.xtotal, 15, AmountStyle::Fixed);
}

} // namespace

void AgencyResultSums::add(const AgencyResultRow& row)
{
    if (row.xcontrol.toString().trimmed() != QLatin1String("1")) return;
    monto += amountOrZero(row.xmonto);
    comision += amountOrZero(row.xcomision);
    premio += amountOrZero(row.xpremio);
    total += amountOrZero(row.xtotal);
}

QStringList agencyResultsHeader(int mode, const QDate& from, const QDate& to, const QString& firstAgency,
                                const QString& lastAgency)
{
    const QString rule(108, u'-');
    const QString amounts = QStringLiteral("JUGADA") + blanks(9) + QStringLiteral("COMISION") + blanks(10)
                            + QStringLiteral("PREMIOS") + blanks(12) + QStringLiteral("TOTAL");
    QString columns;
    if (mode == 0)
        columns = QStringLiteral("FECHA") + blanks(46) + amounts;
    else if (mode == 1)
        columns = QStringLiteral("AGENCIA") + blanks(44) + amounts;
    else
        columns = QStringLiteral("AGENCIA") + blanks(22) + QStringLiteral("FECHA") + blanks(17) + amounts;
    QStringList lines = {QStringLiteral("REPORTE RESULTADOS AGENCIAS"),
                         dateLine(QStringLiteral("DESDE : "), core::showDate(from), core::showDate(to))};
    if (!firstAgency.trimmed().isEmpty() || !lastAgency.trimmed().isEmpty())
        lines << dateLine(QStringLiteral("DESDE : "), firstAgency.trimmed(), lastAgency.trimmed());
    lines << rule << columns << rule;
    return lines;
}

QString agencyResultLine(int mode, const AgencyResultRow& row)
{
    // TOTALES writes the date whole; a Null one keeps its 10 columns.
    if (mode == 0)
        return (row.xfecmov.isNull() ? blanks(10) : core::showServerDate(row.xfecmov)) + blanks(32) + agencyAmounts(row);
    return fitText(row.xcodven.isNull() ? QVariant() : QVariant(row.xcodven.toString().left(3)), 3) + blanks(3)
           + fitText(row.xnomven.isNull() ? QVariant() : QVariant(row.xnomven.toString().left(20)), 20) + blanks(3)
           + fitText(row.xfecmov.isNull() ? QVariant() : QVariant(core::showServerDate(row.xfecmov).left(10)), 10) + blanks(3)
           + agencyAmounts(row);
}

QString agencyResultTotals(const AgencyResultSums& sums)
{
    return QStringLiteral("TOTALES : ") + blanks(31) + fitAmount(sums.monto, 16, AmountStyle::Display) + u' '
           + fitAmount(sums.comision, 16, AmountStyle::Fixed) + u' ' + fitAmount(sums.premio, 16, AmountStyle::Display) + u' '
           + fitAmount(sums.total, 16, AmountStyle::Fixed);
}

GeneralColumns GeneralColumns::of(const GeneralResultRow& row)
{
    const qint64 jug = amountOrZero(row.xmonjug), comban = amountOrZero(row.xcomban), preban = amountOrZero(row.xpreban),
                 comven = amountOrZero(row.xcomven), preven = amountOrZero(row.xpreven);
    GeneralColumns c;
    c.jugada = -jug;
    c.comision = comban;
    c.premios = preban;
    c.totban = -jug + comban + preban;
    c.totven = jug - comven - preven;
    c.total = c.totban + c.totven;
    return c;
}

GeneralColumns& GeneralColumns::operator+=(const GeneralColumns& o)
{
    jugada += o.jugada;
    comision += o.comision;
    premios += o.premios;
    totban += o.totban;
    totven += o.totven;
    total += o.total;
    return *this;
}

QStringList generalResultsHeader(int mode, const QDate& from, const QDate& to)
{
    const QString rule(117, u'-');
    const QString first = mode == 0 ? QStringLiteral("FECHA ") : QStringLiteral("NOMBRE");
    return {QStringLiteral("REPORTE RESULTADOS GENERALES"),
            dateLine(QStringLiteral("DESDE : "), core::showDate(from), core::showDate(to)),
            rule,
            first + blanks(20) + QStringLiteral("JUGADA") + blanks(9) + QStringLiteral("COMISION") + blanks(10)
                + QStringLiteral("PREMIOS") + blanks(10) + QStringLiteral("TOT/BAN") + blanks(10) + QStringLiteral("TOT/VEN")
                + blanks(12) + QStringLiteral("TOTAL"),
            rule};
}

QString generalResultLine(const GeneralResultRow& row)
{
    const GeneralColumns c = GeneralColumns::of(row);
    // JUGADA, COMISION and PREMIOS each show one field: a Null one is blanks. The columns
    // computed from several fields count a Null as 0.
    const auto shownOf = [](const QVariant& field, qint64 value) { return field.isNull() ? QVariant() : QVariant(value); };
    return fitText(row.xnombre, 15) + blanks(2) + fitAmount(shownOf(row.xmonjug, c.jugada), 15, AmountStyle::Display)
           + blanks(2) + fitAmount(shownOf(row.xcomban, c.comision), 15, AmountStyle::Fixed) + blanks(2)
           + fitAmount(shownOf(row.xpreban, c.premios), 15, AmountStyle::Display) + blanks(2) + fitAmount(c.totban, 15, AmountStyle::Fixed) + blanks(2) + fitAmount(c.totven, 15, AmountStyle::Fixed)
           + blanks(2) + fitAmount(c.total, 15, AmountStyle::Fixed);
}

QString generalResultTotals(const GeneralColumns& s)
{
    return QStringLiteral("TOTALES :") + blanks(7) + fitAmount(s.jugada, 16, AmountStyle::Display) + u' '
           + fitAmount(s.comision, 16, AmountStyle::Fixed) + u' ' + fitAmount(s.premios, 16, AmountStyle::Display) + u' '
           + fitAmount(s.totban, 16, AmountStyle::Fixed) + u' ' + fitAmount(s.totven, 16, AmountStyle::Fixed) + u' '
           + fitAmount(s.total, 16, AmountStyle::Fixed);
}

} // namespace reports
