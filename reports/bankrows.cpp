#include "reports/bankrows.h"

#include "core/dates.h"
#include "core/report.h"

namespace reports {

namespace {

using core::AmountStyle;
using core::fitAmount;
using core::fitText;

constexpr int kWidth = 90;

QString blanks(int n) { return QString(n, u' '); }

// A present text cut and padded to its column; a Null one takes no room.
QString field(const QVariant& value, int width) { return value.isNull() ? QString() : fitText(value, width); }

} // namespace

int bankReportMode(const QString& modeText) { return modeText.trimmed() == QLatin1String("DETALLADO") ? 1 : 0; }

QString bankKindText(const QVariant& tipo)
{
    if (tipo.isNull()) return QString();
    const QString code = tipo.toString();
    if (code == QLatin1String("DP")) return QStringLiteral("Depósito  ");
    if (code == QLatin1String("NC")) return QStringLiteral("Crédito   ");
    if (code == QLatin1String("CH")) return QStringLiteral("Cheque    ");
    if (code == QLatin1String("ND")) return QStringLiteral("Débito    ");
    return QStringLiteral("Saldo") + blanks(44);
}

QString bankReportLine(int mode, const BankReportRow& row)
{
    const QString account = row.ctabco.isNull() && mode == 0 ? blanks(28) : field(row.ctabco, 28);
    const QString date = row.fecmov.isNull() ? QString() : fitText(core::showServerDate(row.fecmov), 10);
    return field(row.codbco, 3) + blanks(1) + field(row.nombco, 28) + blanks(2) + account + blanks(2) + date + blanks(2)
           + bankKindText(row.tipo) + blanks(2) + field(row.nummov, 10) + blanks(2) + field(row.concep, 29) + blanks(2)
           + fitAmount(row.monto, 18, AmountStyle::Fixed);
}

void BankReportSum::add(const BankReportRow& row)
{
    if (row.control.toString().trimmed() == QLatin1String("1")) total += core::amountOrZero(row.monto);
}

QStringList bankReportHeader(const QDate& from, const QDate& to)
{
    const QString dates = from == to ? QStringLiteral("FECHA : ") + core::showDate(from)
                                     : QStringLiteral("DESDE : ") + core::showDate(from) + QStringLiteral("  HASTA : ")
                                           + core::showDate(to);
    const QString rule(kWidth, u'-');
    return {QStringLiteral("REPORTE MOVIMIENTOS BANCARIOS"), dates, rule,
            QStringLiteral("BANCO") + blanks(29) + QStringLiteral("CUENTA") + blanks(45) + QStringLiteral("SALDO"), rule};
}

QStringList bankReportFooter(qint64 total)
{
    return {QString(kWidth, u'-'), blanks(64) + QStringLiteral("TOTAL : ") + fitAmount(total, 18, AmountStyle::Fixed),
            QStringLiteral(" ")};
}

} // namespace reports
