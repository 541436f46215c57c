#pragma once
// Amounts: every window shows and reads money through these routines. A stored amount is
// a whole number in units of 1/SYSTEM_MOD; the display mode follows from JUGADA_SYS:
//   - two-decimals mode (JUGADA_SYS <= SYSTEM_MOD): two decimals, "." as decimal point;
//   - grouped mode (JUGADA_SYS > SYSTEM_MOD): whole currency units, "." between thousands
//     where grouping is asked for.
// Routines that read a number report a value they cannot read (not a number, Null,
// SYSTEM_MOD of 0) through `ok` and then answer "0"; they never throw.

#include <QString>
#include <QVariant>
#include <concepts>

namespace core {

// True in grouped mode (JUGADA_SYS greater than SYSTEM_MOD).
bool groupedMode();

// Plain decimal text of a number: "." as decimal point whatever the locale, at most 15
// significant digits, no exponent, no grouping, no trailing zeros ('1.5', '0.25', '2').
QString decimalText(double value);

// Fixed-width texts. The text is trimmed (a caller's variable gets the trimmed text back)
// and filled to `largo` with the first character of `relleno` (blanks when it is empty):
// rellenar_izq puts the fill on the left, rellenar_der on the right. A text already wider
// than `largo` is returned whole, so a column never loses data.
QString rellenar_izq(QString& texto, int largo, const QString& relleno = QString());
QString rellenar_izq(const QVariant& texto, int largo, const QString& relleno = QString());
QString rellenar_der(QString& texto, int largo, const QString& relleno = QString());
QString rellenar_der(const QVariant& texto, int largo, const QString& relleno = QString());

// A stored amount with two decimals, half-up on the third decimal, no grouping; anything
// that rounds to zero is "0".
QString formato_monto(const QVariant& valor, bool* ok = nullptr);
// A stored amount in a list's cell: formato_monto, and an empty cell for a Null amount (a
// missing amount is not 0).
QString amountCell(const QVariant& valor);
// By display mode: formato_monto in two-decimals mode; in grouped mode the plain number
// of currency units (a fraction keeps "," since "." groups thousands), and for
// mostrar_monto_miles that text grouped by separar_miles.
QString mostrar_monto(const QVariant& valor, bool* ok = nullptr);
QString mostrar_monto_miles(const QVariant& valor, bool* ok = nullptr);

template <class T>
    requires std::is_arithmetic_v<T>
QVariant amountVariant(T v)
{
    if constexpr (std::is_integral_v<T>) return QVariant(qlonglong(v));
    else return QVariant(double(v));
}
template <class T>
    requires std::is_arithmetic_v<T>
QString formato_monto(T valor, bool* ok = nullptr) { return formato_monto(amountVariant(valor), ok); }
template <class T>
    requires std::is_arithmetic_v<T>
QString mostrar_monto(T valor, bool* ok = nullptr) { return mostrar_monto(amountVariant(valor), ok); }
template <class T>
    requires std::is_arithmetic_v<T>
QString mostrar_monto_miles(T valor, bool* ok = nullptr) { return mostrar_monto_miles(amountVariant(valor), ok); }

// Thousands grouping, grouped mode only: the text loses its dots (written back into a
// caller's variable) and a value of 1000 or more gets "." between groups of three digits.
// In two-decimals mode, or for an empty text, the text comes back unchanged.
QString separar_miles(QString& texto, bool* ok = nullptr);
QString separar_miles(const QVariant& texto, bool* ok = nullptr);

// A typed amount as stored units, in text: "," reads as ".", decimals past the second are
// cut (not rounded), a value below one hundredth of a currency unit is "0". A leading "-"
// makes it negative and every "-" is removed from a caller's variable.
QString leer_monto(QString& texto, bool* ok = nullptr);
QString leer_monto(const QVariant& texto, bool* ok = nullptr);
// A typed limit as stored units: a leading "-" makes it negative; in grouped mode the
// grouping dots are dropped first and a "," before a fraction reads as the decimal point,
// in two-decimals mode the text is read as typed.
QString leer_valor(const QVariant& texto, bool* ok = nullptr);

// Key filters of amount boxes: given the box's text and the typed character code, the
// code to use, or 0 to refuse the key. Backspace is 8.
int tecla_monto(const QString& texto, int KeyAscii);
int tecla_cupo(const QString& texto, int KeyAscii);

// What an amount box that takes at most two decimals reads in its text, as users of either
// custom write an amount: "1234.56", "1234,56", "1.234,56", "1.234.567". A leading "-" is
// the sign. A "." followed by exactly three digits and then a "," or another ".", or the end,
// is a thousands point, when the digits before the first point are one to three and the
// first of them is not 0 ("0.125" and "1234.567" have none); the thousands points come
// first. The one "." or "," after them, if any, is the decimal separator, with at most two
// decimals after it. Any other text cannot be one amount: a second separator after the
// decimal one ("1.2.3", "1,234.56"), more than two decimals ("1.2345", "12,345"), anything
// but digits, "." and ",".
struct TypedAmount {
    bool isAmount = false;
    QString plain;  // the amount as leer_monto reads it: "-1.234,5" is "-1234.5"
    QString why;    // why the text cannot be one amount, as the box shows it
};
TypedAmount readTypedAmount(const QString& text);
// leer_monto of such a box's text read by that rule; a text that cannot be one amount gives
// "0" and false in `ok`, never another amount.
QString typedAmountUnits(const QString& text, bool* ok = nullptr);
// The key rule of those boxes, given the text as it stands (nothing selected) and a typed
// digit, "." or "," (or "-" where the box takes it): whether the key is typed. Only the
// zero rules of tecla_monto refuse: no digit straight after a lone "0" or "-0", no "0" after
// "0.0", ".0" or their negatives (a "," as a "."). Every other key is typed, so that "1.234"
// waits for what follows, and a text that then cannot be one amount stays as typed, for the
// box to say why.
bool amountKeyTaken(const QString& text, QChar key);

} // namespace core
