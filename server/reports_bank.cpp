// The bank movements report of the stand-in: the session group's accounts over a range of
// dates and of account codes, each with its balance at the last date, and in the detailed
// form its balance before the first date and its movements in between.
//
// Rules of this server:
// - A balance is the sum of an account's movements up to a date; deposits ("DP") and
//   credit notes ("NC") add, cheques ("CH") and debit notes ("ND") take away, so those two
//   come out negative in the movement rows too.
// - Per account, in code order: its row (code, name, account, closing balance, control 1);
//   in the detailed mode (5th input 1) then its opening balance row (the first date, kind
//   "SA", control 0) and its movements by date, kind and number (control 0), with the bank
//   fields Null. Only the account rows enter the client's total.
// - An empty code leaves its end of the range open; a first date after the last one is an
//   empty range of days and gives no row.
// - Only the session's group is read, whatever group code the client sends.
#include "server/money.h"
#include "server/server.h"

#include <QDate>

namespace server {
namespace {

using db::DataType;

const QString kIso = QStringLiteral("yyyy-MM-dd");

// A date input as sent: a date value, or its text "yyyy-mm-dd" (a time after it is ignored).
QDate dateInput(const Call& c, int i)
{
    const QVariant v = c.arg(i);
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) return v.toDate();
    return QDate::fromString(v.toString().trimmed().left(10), kIso);
}

// The amount of a movement with its sign in the account.
const QString kSigned = money::signedBankAmountSql();

// An account's balance: its movements on the days before `day`, or up to and including it.
qint64 balance(Call& c, const QString& group, const QString& bank, const QString& day, bool including)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT COALESCE(SUM(%1), 0) FROM bank_movements WHERE grp = ? AND codbco = ? "
                                        "AND fecha %2 ?")
                             .arg(kSigned, including ? QStringLiteral("<=") : QStringLiteral("<")),
                         {group, bank, day});
    return q.next() ? q.value(0).toLongLong() : 0;
}

void repbco(Call& c)
{
    const QString group = c.requireGroup();
    const QDate from = dateInput(c, 0), to = dateInput(c, 1);
    const bool detailed = c.integer(4) == 1;
    c.result({chr(QStringLiteral("codbco"), 3), chr(QStringLiteral("nombco"), 50), chr(QStringLiteral("ctabco"), 50),
              dat(QStringLiteral("fecmov")), chr(QStringLiteral("tipo"), 2), chr(QStringLiteral("nummov"), 10),
              chr(QStringLiteral("concep"), 50), big(QStringLiteral("monto")), num(QStringLiteral("control"))});
    if (!from.isValid() || !to.isValid() || from > to) return;
    const QString first = from.toString(kIso), last = to.toString(kIso);

    QString sql = QStringLiteral("SELECT codbco, nombco, ctabco FROM bank_accounts WHERE grp = ?");
    QVariantList binds = {group};
    const QString low = c.key(2).trimmed(), high = c.key(3).trimmed();
    if (!low.isEmpty()) {
        sql += QStringLiteral(" AND codbco >= ?");
        binds << low;
    }
    if (!high.isEmpty()) {
        sql += QStringLiteral(" AND codbco <= ?");
        binds << high;
    }
    QSqlQuery accounts = c.exec(sql + QStringLiteral(" ORDER BY codbco"), binds);
    const QVariant none;
    while (accounts.next()) {
        const QString bank = accounts.value(0).toString();
        c.addRow({bank, accounts.value(1), accounts.value(2), none, none, none, none, balance(c, group, bank, last, true), 1});
        if (!detailed) continue;
        c.addRow({none, none, none, from, QStringLiteral("SA"), none, none, balance(c, group, bank, first, false), 0});
        QSqlQuery moves = c.exec(QStringLiteral("SELECT fecha, tipmov, nummov, concep, %1 FROM bank_movements "
                                                "WHERE grp = ? AND codbco = ? AND fecha BETWEEN ? AND ? "
                                                "ORDER BY fecha, tipmov, nummov")
                                     .arg(kSigned),
                                 {group, bank, first, last});
        while (moves.next())
            c.addRow({none, none, none, QDate::fromString(moves.value(0).toString(), kIso), moves.value(1), moves.value(2),
                      moves.value(3), moves.value(4).toLongLong(), 0});
    }
}

const Registrar reg([] {
    // (first date, last date, first code, last code, mode, group)
    registerProcedure(QStringLiteral("repbco"),
                      {{in(DataType::Date), in(DataType::Date), in(DataType::Char, 3), in(DataType::Char, 3),
                        in(DataType::Integer), in(DataType::Char, 3)}},
                      repbco);
});

} // namespace
} // namespace server
