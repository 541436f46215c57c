#pragma once
// Money as the stand-in keeps it: stored units of 1/100000000 (the scale the demo log-in
// sets), every amount it works out rounded to the cent where it is worked out, so that a
// total a window adds up from its rows is the sum of the rows it shows.

#include <QString>
#include <QtGlobal>

namespace server::money {

inline constexpr qint64 kScale = 100000000;  // stored units in one currency unit
inline constexpr qint64 kCent = kScale / 100;

// SQL of `amount` (stored units, an integer expression) times the percentage `rate` (a
// real expression, read to 1/10000 of a point), rounded to the cent half away from zero,
// in whole integers. Exact whenever that result is within ±(2^63 - 1), for any amount
// but -2^63 and any rate up to 900,000,000 %; a result beyond 64 bits comes out a real
// number, and inexact.
QString percentOfSql(const QString& amount, const QString& rate);

// SQL of a bank movement's amount (over `tipmov` and `monto`) with the sign its type gives
// it, amounts being stored positive: deposits ("DP") and credit notes ("NC") add, cheques
// ("CH") and debit notes ("ND") take away.
QString signedBankAmountSql();

} // namespace server::money
