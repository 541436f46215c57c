#pragma once
// The lines of the sales reports, as pure functions of the rows the server sends: the
// ticket list of one agency, the day sales of every agency and the detail of one ticket.
// The window reads the rows and writes these lines into the report buffers.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace reports {

// ---- the ticket list ----
struct TicketRow {
    QVariant numtik, iduser, fecmov, hormov, status, total, premio, pagado;
};
// "ANULADO  ", "NO PAGADO", "PAGADO   " or "NORMAL   " (nine characters).
QString ticketStatusText(const QVariant& status, const QVariant& premio, const QVariant& pagado);
// Whether a row counts in the sums: only normal tickets (status 0).
bool ticketSummed(const TicketRow& row);
QStringList ticketListHeader(const QDate& from, const QDate& to, const QString& agencyText);
QString ticketListLine(const TicketRow& row);
QString ticketListTotals(qint64 amount, qint64 prize);

// ---- the day sales ----
struct AgencySalesRow {
    QVariant codven, nomven, monto;
};
QStringList daySalesHeader(const QDate& day, const QString& agencyText);
QString daySalesLine(const AgencySalesRow& row);
QString daySalesTotal(int rows, qint64 total);

// ---- the ticket detail ----
struct TicketHeader {
    QVariant fecha, hora, status, codven, nomven, caja, monto, premio, pagado;
};
struct TicketPlay {
    QVariant codlot, nomlot, tipnum, codzod, numero, monto;
};
// The ticket number sent: the leading decimal digits of the typed text (at most 8), 0
// when it begins with none.
qint64 ticketNumber(const QString& typed);
QStringList ticketDetailHeader(const QString& typedTicket, const TicketHeader& head);
QString ticketPlayLine(const TicketPlay& play);

// A date as the reports print it ("dd-mm-yyyy"); blanks of its width for no date.
QString reportDate(const QVariant& value);

} // namespace reports
