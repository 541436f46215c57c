#pragma once
// The lottery code tables: sign letters after a number (zodiac or cacho), the animal of a
// number, the name of a number in symbol lotteries (loaded at log-in) and the play form of
// a number by its shape. Free look-ups with no state beyond the tables.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace core {

// Filled by cargar_signos at start-up, never changed afterwards.
extern QString zodiacNames[12];   // "Aries" … "Piscis": letters "A" … "L"
extern QString cachoNames[3];     // "MedioCacho", "ConCacho", "DobleCacho": letters "A" … "C"

// The symbol table: three parallel lists with the same indices, filled at log-in from
// getsim (code of the lottery's symbol table, number text, name).
extern QList<int> symbolCodes;
extern QStringList symbolNumbers;
extern QStringList symbolNames;
void clearSymbols();

void cargar_signos();

// Play-form letter of a number: "R" two digits, "T" three digits, "Y" two digits and a
// sign, "Z" three digits and a sign, "L" four digits, "M" six characters; no value for any
// other length. The sign kind is accepted and not used.
std::optional<QString> tipo_jugada(const QVariant& numero, const QVariant& codzod = QVariant());

// Letter of a sign name, compared exactly; "" for anything else.
QString letra_signo(const QVariant& nombre);

// Sign name of a letter, padded with blanks to 11: zodiac when the lottery's sign kind is
// below 2 (an empty value counts as 0), cacho otherwise (also for a missing value).
// A letter that names no sign, or a kind that is not a number, gives 11 blanks.
QString nombre_signo(const QVariant& letra, const QVariant& tipo);

// Animal of the number texts "01" … "32"; "" for anything else.
QString nombre_animal(const QVariant& numero);

// Name of a number in the symbol table of the given code, cut and padded to 10. The
// numbers "0-" and "0a" are looked up as "0". No row, no table or a code that is not a
// number gives 10 blanks.
QString nombre_simbolo(const QVariant& codsim, const QVariant& numero);
// The same row's name as the table holds it, whole and trimmed; "" for no row.
QString storedSymbolName(const QVariant& codsim, const QVariant& numero);

// A symbol number with its name, as the blocked and winning numbers show it: every "0a"
// becomes "0"; else, when the number holds "99" and the stored names of "99" and "0" are
// the same non-blank name, every "99" becomes "0"; then "-" and nombre_simbolo of the result.
QString symbolNumberText(const QVariant& codsim, QString numero);

} // namespace core
