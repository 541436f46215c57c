#pragma once
// The lines of the bank movements report (90 columns): per account its row with the
// closing balance, and in the detailed form its opening balance and its movements. The
// window reads the rows of repbco and writes these lines into the report buffers.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace reports {

struct BankReportRow {
    QVariant codbco, nombco, ctabco, fecmov, tipo, nummov, concep, monto, control;
};

// The mode the build sends: 1 only for the exact text "DETALLADO" (trimmed), 0 for any
// other text.
int bankReportMode(const QString& modeText);

// "Depósito  ", "Crédito   ", "Cheque    ", "Débito    " for the four kinds (compared
// exactly), "" for Null, and "Saldo" with 44 blanks for any other value (a balance).
QString bankKindText(const QVariant& tipo);

// One row's line. Each present field is cut and padded to its column here, whatever blanks
// the server sent: code 3, name 28, account 28, date 10 ("dd-mm-yyyy"), number 10, concept
// 29, amount 18 (written whole when wider). A Null field takes no room, so that the three
// row shapes (account, movement, balance) fall under the column header; but a Null account
// takes its 28 blanks in mode 0 (RESUMIDO), and a Null amount prints as 18 blanks.
QString bankReportLine(int mode, const BankReportRow& row);

// The report's total: the amounts of the rows with control 1; a Null amount counts 0.
struct BankReportSum {
    qint64 total = 0;
    void add(const BankReportRow& row);
};

// The five header lines: title, "FECHA : " for one date or "DESDE : … HASTA : …", rule,
// column header, rule.
QStringList bankReportHeader(const QDate& from, const QDate& to);
// The three footer lines: rule, total, one blank.
QStringList bankReportFooter(qint64 total);

} // namespace reports
