#pragma once
// The cells of a winning-number row: the number as its lottery names it (symbol names,
// animal names, a zodiacal sign) and the processing status as text.

#include <QString>
#include <QVariant>

namespace operations {

// One row of dstprm, as delivered.
struct WinningNumber {
    QString codlot, nomlot;
    QVariant codsim;  // > 0: an animal lottery
    QVariant codrul;  // > 0: numbers named from that symbol table
    QVariant codzod;  // sign family
    QVariant numpre;
    QVariant status;
};

struct WinningCells {
    QString number, sign, status;
};

QString winningStatusText(const QVariant& status);
WinningCells winningCells(const WinningNumber& row);

} // namespace operations
