#pragma once
// Row texts, lines and save values of the reconciliation windows, free of widgets: the
// windows copy what these give into their lists and boxes.

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace reconciliation {

// ---- the reconciliation list

// "001 - " and the first 20 characters of the name (neither trimmed).
QString agencyRowText(const QString& codven, const QString& nomven);
// A full load leaves out a row whose four figures all show "0"; a Null figure is not "0".
bool skipReconciliationRow(const QVariant& deuda, const QVariant& cuenta, const QVariant& movimiento,
                           const QVariant& deposito);
// The same rule on the cells already made: the first four of `cells` (Deuda to Depósitos).
bool skipShownRow(const QString* cells);
// A figure's cell: empty for Null.
QString figureText(const QVariant& amount);

enum class ColourPath { FullLoad, Refresh, StatusSwitch };
// The colour of a row's text and figures by its status text ("1", "2", "3", other).
QColor statusColour(const QString& status, ColourPath path);

// ---- movements

// "DIFERENCIA", "PRESTAMO  ", "CUOTA     " for 1 to 3; empty for anything else.
QString movementTypeText(const QVariant& tipmov);
const QStringList& movementTypeItems();

// What a movement editor sends for its type box and amount box: the type code and the
// amount in stored units (a loan always negative), the box's text read by typedAmountUnits;
// valid is false for "Monto no es válido." (an amount of zero, or a text that is none).
// `untouched` is the raw amount behind an amount box the user did not change (else Null).
struct MovementSave {
    bool valid = false;
    int type = 1;
    double amount = 0;
};
MovementSave movementToSave(const QString& typeText, const QString& amountText, const QVariant& untouched = QVariant());

// The amount box's text for minus a raw Total ("0" for zero or Null).
QString negatedTotalText(const QVariant& total, QVariant* raw = nullptr);

// ---- the account of the day

struct DayAccountRow {
    QVariant xfecmov, xloteria, xmonto, xcomision, xpremio, xtotal;
};
// The 78-character lines of an agency's account of a day ("<no hay información>" alone
// when there are no rows). A wide amount is written whole and its line grows.
QStringList dayAccountLines(const std::vector<DayAccountRow>& rows);

} // namespace reconciliation
