#pragma once
// What the sales monitor shows, as pure functions: which game options a lottery offers
// and which is chosen first, the state word of a lottery, and the three displays (the
// all-lotteries table, the number grid by game type and the ticket list of one number)
// written as fixed-width lines into the monitor's own report buffer. A field wider than
// its column is written whole and its line grows; a Null amount shows an empty cell and
// counts 0.

#include "core/report.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <array>
#include <vector>

namespace operations {

// One lottery of the monitor's list (dsxlot), flags and codes as 16-bit integers.
struct LotteryRecord {
    QString codlot;  // as delivered
    QString nomlot;
    qint16 statpl = 0, stater = 0, stazod = 0, statrz = 0, stadbl = 0, stamor = 0;
    qint16 codsim = 0, codsit = 0, codzod = 0;
};

// The game options: ids 0, 1, 3, 4, 5, 6 (there is no 2).
inline constexpr std::array<int, 6> kGameOptions = {0, 1, 3, 4, 5, 6};
QString gameCode(int option);      // "TP", "TR", "ZT", "ZR", "DB", "MR"; "" for no option
QString optionCaption(int option);
int numberLength(int option);      // the number box's length while the option is chosen
bool optionEnabled(const LotteryRecord& l, int option);
// The option chosen when the lottery is picked; -1 for none.
int defaultOption(const LotteryRecord& l);
// Offered in the lottery list: the six flags add up to more than 0.
bool offered(const LotteryRecord& l);

// "ABIERTA" when the status answer is 0 and the date is the work date, else "CERRADA".
QString stateWord(const QVariant& status, const QString& dateCriterion, const QDate& workDate);

struct MonitorTicketRow {
    QString codven, nomven, numtik, hormov;
    QVariant monto;
};
struct MonitorLotteryRow {
    QString codlot, nomlot;
    std::array<QVariant, 6> amounts;  // triple, terminal, tpl zod, ter zod, doblete, tripleta
};
struct MonitorNumberRow {
    QString numero;
    QVariant monto;
};

inline const QString kNoInformation = QStringLiteral("<no hay información en el rango seleccionado>");
inline const QString kNoConnection = QStringLiteral("<no hay conexión con el servidor>");

// The ticket list of one number: `total` is the server's total in whole units.
void ticketListLines(core::ReportBuffer& out, const QString& lotteryText, const QString& state, const QString& number,
                     const std::vector<MonitorTicketRow>& rows, const QVariant& total);
// The all-lotteries table.
void lotteryTableLines(core::ReportBuffer& out, const std::vector<MonitorLotteryRow>& rows);
// The number grid of the chosen option (-1: none chosen). `symbolCode` > 0 writes
// Terminal, Doblete and Tripleta one named row per line; `signType` chooses the sign names.
void numberGridLines(core::ReportBuffer& out, int option, const QString& lotteryText, const QString& agencyText,
                     const QString& state, const std::vector<MonitorNumberRow>& rows, int symbolCode, int signType);
// The screen of a lost connection.
void noConnectionLines(core::ReportBuffer& out);

} // namespace operations
