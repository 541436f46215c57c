#pragma once
// What the banking windows make of the server's rows and of the typed values, without a
// widget: cell texts, the values a save or a delete sends, and the refusal texts. The
// windows copy these into their lists and boxes.

#include <QDate>
#include <QString>
#include <QVariant>

namespace banking {

// A code and a name cut to 20 characters: "001 - BANCO UNO" (the movements list's
// "Cuenta" and "Agencia" cells). Neither part is trimmed.
QString codeAndShortName(const QVariant& code, const QVariant& name);

// A typed account code as sent: trimmed, then filled with "0" on the left to 3.
QString paddedCode(const QString& typed);

// The first `n` characters of a text (the code of a pick-list item, a cut field).
QString firstChars(const QString& text, int n);

// The bank movement types, in the order the editor offers them.
const QStringList& movementTypes();

// A movement's key as the editor compares it: account code, type, trimmed number.
struct MovementKey {
    QString bank, type, number;
    bool operator==(const MovementKey&) const = default;
};
// The key of the editor's boxes: first three characters of the account, first two of the
// type, the number trimmed.
MovementKey movementKeyOf(const QString& bankText, const QString& typeText, const QString& numberText);

// The cells of a row of the group's deposits: the date dd-mm-yyyy (a text as delivered), the
// account, the number and the amount with two decimals, empty when the amount is Null.
QStringList groupDepositCells(const QVariant& fecmov, const QVariant& codbco, const QVariant& numero, const QVariant& monto);

// The warning of a reported deposit whose processing the server refused (ten blanks
// follow it, as after every warning that is no editor's).
QString refusedDepositText(const QString& number);

// The amount an editor sends as a double: the stored units it was filled with while the box
// is untouched (`untouched` not Null), else the typed text read by typedAmountUnits; Null
// when the text cannot be one amount.
QVariant amountToSend(const QVariant& untouched, const QString& typed);

} // namespace banking
