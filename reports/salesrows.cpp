#include "reports/salesrows.h"

#include "core/amounts.h"
#include "core/dates.h"
#include "core/report.h"
#include "core/signos.h"

namespace reports {

namespace {

using core::AmountStyle;
using core::fitAmount;
using core::fitText;

const QString kRule95(95, u'-');
const QString kRule70(70, u'-');
const QString kRule64(64, u'-');

QString blanks(int n) { return QString(n, u' '); }

// A column header: each word at its column.
QString columns(std::initializer_list<std::pair<int, const char*>> words)
{
    QString line;
    for (const auto& [column, word] : words) {
        if (line.size() < column) line += blanks(column - int(line.size()));
        line += QString::fromUtf8(word);
    }
    return line;
}

QString dateLine(const QDate& from, const QDate& to)
{
    return QStringLiteral("DESDE : ") + core::showDate(from) + QStringLiteral("  HASTA : ") + core::showDate(to);
}

} // namespace

QString reportDate(const QVariant& value) { return fitText(core::showServerDate(value), 10); }

QString ticketStatusText(const QVariant& status, const QVariant& premio, const QVariant& pagado)
{
    if (status.toString().trimmed().toInt() == 1) return QStringLiteral("ANULADO  ");
    if (core::amountOrZero(premio) > 0)
        return core::amountOrZero(pagado) == 0 ? QStringLiteral("NO PAGADO") : QStringLiteral("PAGADO   ");
    return QStringLiteral("NORMAL   ");
}

bool ticketSummed(const TicketRow& row)
{
    bool ok = false;
    const int status = row.status.toString().trimmed().toInt(&ok);
    return ok && status == 0;
}

QStringList ticketListHeader(const QDate& from, const QDate& to, const QString& agencyText)
{
    return {QStringLiteral("REPORTE VENTAS AGENCIAS"), dateLine(from, to), QStringLiteral("AGENCIA : ") + agencyText, kRule95,
            columns({{0, "TICKET"}, {14, "CAJA"}, {22, "FECHA"}, {38, "HORA"}, {51, "STATUS"}, {72, "MONTO"}, {88, "PREMIOS"}}),
            kRule95};
}

QString ticketListLine(const TicketRow& row)
{
    QString number = row.numtik.isNull() ? QString() : row.numtik.toString();
    const QString ticket = row.numtik.isNull() ? blanks(8) : core::rellenar_izq(number, 8, QStringLiteral("0"));
    return ticket + blanks(6) + fitText(row.iduser, 2) + blanks(6)
           + reportDate(row.fecmov) + blanks(6) + fitText(row.hormov, 8) + blanks(5)
           + ticketStatusText(row.status, row.premio, row.pagado) + blanks(5) + fitAmount(row.total, 12, AmountStyle::Display)
           + blanks(5) + fitAmount(row.premio, 13, AmountStyle::Display);
}

QString ticketListTotals(qint64 amount, qint64 prize)
{
    return QStringLiteral("TOTALES : ") + blanks(52) + fitAmount(amount, 15, AmountStyle::Display) + blanks(3)
           + fitAmount(prize, 15, AmountStyle::Display);
}

QStringList daySalesHeader(const QDate& day, const QString& agencyText)
{
    return {QStringLiteral("REPORTE VENTAS AGENCIAS"), QStringLiteral("FECHA    : ") + core::showDate(day),
            QStringLiteral("AGENCIA  : ") + agencyText, kRule70, QStringLiteral("AGENCIA") + blanks(58) + QStringLiteral("MONTO"),
            kRule70};
}

QString daySalesLine(const AgencySalesRow& row)
{
    return fitText(row.codven, 3) + QStringLiteral(" - ") + fitText(row.nomven, 30) + blanks(22)
           + fitAmount(row.monto, 12, AmountStyle::Display);
}

QString daySalesTotal(int rows, qint64 total)
{
    return fitText(QStringLiteral("TOTAL VENTA (%1) :").arg(rows), 20) + blanks(35) + fitAmount(total, 15, AmountStyle::Display);
}

qint64 ticketNumber(const QString& typed)
{
    const QString text = typed.trimmed();
    int digits = 0;
    while (digits < text.size() && digits < 8 && text.at(digits) >= u'0' && text.at(digits) <= u'9') ++digits;
    return digits == 0 ? 0 : text.left(digits).toLongLong();
}

QStringList ticketDetailHeader(const QString& typedTicket, const TicketHeader& head)
{
    QString status;
    if (head.status.toString().trimmed().toInt() == 1)
        status = QStringLiteral("ANULADO");
    else if (core::amountOrZero(head.premio) > 0)
        status = core::amountOrZero(head.pagado) == 0 ? QStringLiteral("NO PAGADO") : QStringLiteral("PAGADO");
    else
        status = QStringLiteral("NORMAL");
    return {QStringLiteral("REPORTE VENTAS AGENCIAS"),
            QString(),
            QStringLiteral("TICKET   : ") + typedTicket.trimmed(),
            QStringLiteral("SID      : ") + QString(8, u'0'),
            QStringLiteral("AGENCIA  : ") + head.codven.toString() + QStringLiteral(" - ") + head.nomven.toString(),
            QStringLiteral("CAJA     : ") + head.caja.toString(),
            QStringLiteral("FECHA    : ") + reportDate(head.fecha),
            QStringLiteral("HORA     : ") + head.hora.toString(),
            QStringLiteral("MONTO    : ") + fitAmount(head.monto, 12, AmountStyle::Display),
            QStringLiteral("PREMIO   : ") + fitAmount(head.premio, 13, AmountStyle::Display),
            QStringLiteral("STATUS   : ") + status,
            kRule64,
            columns({{0, "LOTERIA"}, {23, "TIPO"}, {33, "NUMERO"}, {59, "MONTO"}}),
            kRule64};
}

QString ticketPlayLine(const TicketPlay& play)
{
    const QString kind = play.tipnum.toString().trimmed();
    const QString numero = play.numero.toString().trimmed();
    QString tipo, number = numero, sign;
    if (kind == QLatin1String("R")) tipo = QStringLiteral("TERMINAL");
    else if (kind == QLatin1String("T")) tipo = QStringLiteral("TRIPLE  ");
    else if (kind == QLatin1String("Z")) {
        tipo = QStringLiteral("TPL ZOD ");
        number = numero.left(3);
        sign = core::nombre_signo(numero.mid(3, 1), play.codzod);
    } else if (kind == QLatin1String("Y")) {
        tipo = QStringLiteral("TER ZOD ");
        number = numero.left(2);
        sign = core::nombre_signo(numero.mid(2, 1), play.codzod);
    } else if (kind == QLatin1String("L")) tipo = QStringLiteral("DOBLETE ");
    else if (kind == QLatin1String("M")) tipo = QStringLiteral("TRIPLETA");
    else tipo = fitText(kind, 8);
    return fitText(play.codlot, 3) + QStringLiteral(" - ") + fitText(play.nomlot.toString().left(15), 15) + blanks(2) + tipo
           + blanks(2) + fitText(number, 6) + blanks(2) + fitText(sign, 11) + blanks(2)
           + fitAmount(play.monto, 10, AmountStyle::Display);
}

} // namespace reports
