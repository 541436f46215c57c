#pragma once
// Blocked numbers as the list shows them and as the insert dialog composes them: the number
// with its sign or symbol name, the amount and factor texts, the number and factor sent,
// and the kind rules of the dialog's lottery list.

#include <QString>
#include <QVariant>

namespace operations {

// Column 2 of the list: signs by name ("Todos" for every sign), symbol numbers with their
// name, anything else as delivered.
QString blockNumberText(const QVariant& numero, const QVariant& codsim, const QVariant& codzod);
// Column 3: the amount in currency units as a plain number ("15", "15.5").
QString blockAmountText(const QVariant& monto);
// Column 4: " " for none, "5.0", "1.5", "1.0".
QString blockFactorText(const QVariant& factor);

// The lottery code a delete sends for a row's raw codlot: "***" for every lottery.
QString blockLotteryCode(const QString& codlot);

// The number an insert sends: the typed or picked number, the sign's letter ("x" for
// "Todos") when the sign box is enabled and not empty, cut before a "-" (05-LEON gives 05).
QString composeBlockNumber(const QString& number, bool signEnabled, const QString& sign);
// The factor an insert sends: 0 for an empty box, else the text without its "." (1.5 is 15).
qint64 factorToSend(const QString& text);

// A lottery's kind: stasim 2 + stamor 3 + stadbl 4; "TODAS" is 9.
int lotteryKind(int stasim, int stamor, int stadbl);
// The characters the number box takes for a kind: 2, 4, or 3 for any other.
int blockNumberLength(int kind);

} // namespace operations
