#pragma once
// The winning numbers of the operator's lotteries, as the server draws and keeps them; the
// demo's sales days settle their tickets by them.

#include "server/lotteries.h"

namespace server::winners {

// A result is processed, and its prizes known, this long after its draw.
inline constexpr int kProcessedAfterSecs = 600;

// The result of a lottery on a date: the stored one, else the one the server draws for it
// (seeded by lottery and date, so the same every time), in the form of the lottery's kind:
// an animal lottery one to three animals 01 to 32, a symbol-named lottery a number of its
// symbol table, a lottery with zodiacal games three digits and a sign of its family, any
// other the digits of its main game. Empty when the lottery sells no game.
QString resultOf(Call& c, const sales::Lottery& l, const QDate& date);

} // namespace server::winners
