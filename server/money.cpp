#include "server/money.h"

namespace server::money {

namespace {

// A rate is read in 1/10000 of a point: a whole number that many millionths of the amount.
constexpr qint64 kRateSteps = 10000;
constexpr qint64 kRateDivisor = 100 * kRateSteps;
// Keeps q * r at most the result (see percentOfSql).
static_assert(kCent == kRateDivisor);

} // namespace

QString percentOfSql(const QString& amount, const QString& rate)
{
    // |amount| = whole cents q and the rest below a cent; with the rate as r steps,
    // |amount| * r / (cent * divisor) = q * r / divisor + rest * r / (cent * divisor), and
    // q * r splits into its whole part and remainder over the divisor, so that the rounding
    // is decided on the exact remainder. q * r is at most the result in units (a cent is as
    // many units as the divisor), and rest * r below a cent times r: both within 64 bits over
    // the range money.h states.
    const QString p = QStringLiteral("abs(%1)").arg(amount);
    const QString r = QStringLiteral("CAST(ROUND(abs(%1) * %2) AS INTEGER)").arg(rate).arg(kRateSteps);
    const QString qr = QStringLiteral("((%1 / %2) * %3)").arg(p).arg(kCent).arg(r);
    const QString cents = QStringLiteral("(%1 / %2 + ((%1 % %2) * %3 + (%4 % %3) * %5 + %6) / %7)")
                              .arg(qr)
                              .arg(kRateDivisor)
                              .arg(kCent)
                              .arg(p, r)
                              .arg(kCent * kRateDivisor / 2)
                              .arg(kCent * kRateDivisor);
    return QStringLiteral("(CASE WHEN (%1 < 0) = (%2 < 0) THEN 1 ELSE -1 END * %3 * %4)")
        .arg(amount, rate, cents)
        .arg(kCent);
}

QString signedBankAmountSql() { return QStringLiteral("(CASE WHEN tipmov IN ('CH', 'ND') THEN -monto ELSE monto END)"); }

} // namespace server::money
