#pragma once
// The lines of the account reports, as pure functions of the rows the server sends: the
// agencies' reconciliation (CU), the group's own account (PL), collections (CO), payments
// (PA) and loans (PR). Each report keeps a row only when its tested amounts do not format
// as "0" (a Null amount is not "0": it prints as blanks and counts 0 in the sums), and
// sums the stored amounts of the rows it keeps, before any sign is turned.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace reports {

// One of the five reports of the window: its two-letter code, procedure, title and width.
struct AccountReport {
    QString code;
    QString procedure;
    QString title;
    int width = 0;
};
// The report of a code ("CU", "CO", "PA", "PR", "PL"); null for any other text.
const AccountReport* accountReport(const QString& code);

// Whether the criteria suit the report: CU over several dates needs one agency in both
// range boxes; CO and PA cover one date only; PR and PL take anything.
bool accountOptionsValid(const QString& code, const QDate& from, const QDate& to, const QString& firstAgency,
                         const QString& lastAgency);

// Title, date line ("FECHA : " for one date, and always for CO and PA), rule, column
// header, rule.
QStringList accountReportHeader(const AccountReport& report, const QDate& from, const QDate& to);

// A row's fields, read by name.
using FieldOf = std::function<QVariant(const QString&)>;

struct AccountRow {
    QVariant codven, nomven, fecmov, deuda, cuenta, movimiento, deposito, total;
    static AccountRow read(const FieldOf& field);
};
struct CollectionRow {
    QVariant codven, nomven, telven, total;
    static CollectionRow read(const FieldOf& field);
};
struct PaymentRow {
    QVariant codven, nomven, banco, cuenta, total;
    static PaymentRow read(const FieldOf& field);
};
struct LoanRow {
    QVariant codven, nomven, tipo, fecmov, monto, control;
    static LoanRow read(const FieldOf& field);
};

// A report's body and footer. An empty body is written as the one empty line a cleared
// buffer holds; an empty footer likewise.
struct AccountLines {
    QStringList body;
    QStringList footer;
};

// CU, 105 columns; the totals only when `withTotals` (a report of one date).
AccountLines accountLines(const QList<AccountRow>& rows, bool withTotals);
// PL, 100 columns, every figure with its sign turned; no totals.
AccountLines groupAccountLines(const QList<AccountRow>& rows);
// CO, 90 columns.
AccountLines collectionLines(const QList<CollectionRow>& rows);
// PA, 90 columns.
AccountLines paymentLines(const QList<PaymentRow>& rows);
// PR, 95 columns; the total sums the rows whose control is 1.
AccountLines loanLines(const QList<LoanRow>& rows);

} // namespace reports
