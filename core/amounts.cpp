#include "core/amounts.h"

#include "core/globals.h"

#include <QList>

#include <cmath>

namespace core {

namespace {

void setOk(bool* ok, bool value)
{
    if (ok) *ok = value;
}

bool validScale()
{
    return std::isfinite(SYSTEM_MOD) && SYSTEM_MOD > 0;
}

// A number from a text or a numeric value; Null, an empty or non-numeric text fail.
bool readNumber(const QVariant& v, double& out)
{
    if (!v.isValid() || v.isNull()) return false;
    bool ok = false;
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (t.isEmpty()) return false;
        out = t.toDouble(&ok);
    } else {
        out = v.toDouble(&ok);
    }
    return ok && std::isfinite(out);
}

// The text a value stands for: texts as they are, numbers as decimal text, Null as "".
QString textOf(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return QString();
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::Double:
    case QMetaType::Float: return decimalText(v.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long: return QString::number(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong: return QString::number(v.toULongLong());
    default: return v.toString();
    }
}

bool allDigits(const QString& t)
{
    for (QChar c : t)
        if (c < u'0' || c > u'9') return false;
    return true;
}

QString int128Text(__int128 v)
{
    if (v == 0) return QStringLiteral("0");
    const bool neg = v < 0;
    if (neg) v = -v;
    QString out;
    while (v > 0) {
        out.prepend(QChar(u'0' + int(v % 10)));
        v /= 10;
    }
    if (neg) out.prepend(u'-');
    return out;
}

QString fill(const QString& trimmed, int largo, const QString& relleno)
{
    const int n = largo - int(trimmed.size());
    if (n <= 0) return QString();
    const QChar c = relleno.isEmpty() ? QChar(u' ') : relleno.at(0);
    return QString(n, c);
}

// Steps shared by leer_monto and leer_valor once the sign and separators are settled: the
// text as stored units, without sign; "0" for the texts that mean zero and for any value
// below one hundredth of a currency unit.
bool storedFromText(const QString& t, QString& out)
{
    static const QStringList zeros = {QStringLiteral("0"), QString(), QStringLiteral("."), QStringLiteral(".0"),
                                      QStringLiteral(".00"), QStringLiteral("0."), QStringLiteral("0.0"),
                                      QStringLiteral("0.00")};
    if (!validScale()) return false;
    if (zeros.contains(t)) {
        out = QStringLiteral("0");
        return true;
    }
    const qsizetype p = t.indexOf(u'.');
    QString digits;
    bool hundredths = false;
    if (p < 0) {
        digits = t;
    } else {
        QString decimals = t.mid(p + 1).left(2);
        while (decimals.size() < 2) decimals += u'0';
        digits = t.left(p) + decimals;
        hundredths = true;
    }
    if (digits.isEmpty() || !allDigits(digits)) return false;

    const double M = SYSTEM_MOD;
    const double floorUnit = M / 100.0;  // one hundredth of a currency unit
    // Exact arithmetic whenever the scale is whole; doubles only past 18 digits.
    if (digits.size() <= 18 && M == std::floor(M) && M < 9.0e18) {
        const __int128 n = digits.toLongLong();
        __int128 v = n * static_cast<__int128>(static_cast<qint64>(M));
        if (!hundredths || v % 100 == 0) {
            if (hundredths) v /= 100;
            out = static_cast<double>(v) < floorUnit ? QStringLiteral("0") : int128Text(v);
            return true;
        }
    }
    const double v = digits.toDouble() * M / (hundredths ? 100.0 : 1.0);
    if (!std::isfinite(v)) return false;
    out = v < floorUnit ? QStringLiteral("0") : decimalText(v);
    return true;
}

} // namespace

bool groupedMode()
{
    return JUGADA_SYS > SYSTEM_MOD;  // false also when either is NaN
}

QString decimalText(double value)
{
    if (!std::isfinite(value)) return QString();
    if (value == 0) return QStringLiteral("0");
    // 15 significant digits in scientific form, then placed as plain decimal text.
    const QString e = QString::number(std::fabs(value), 'e', 14);  // d.ddddddddddddddde±XX
    const qsizetype ePos = e.indexOf(u'e');
    QString mantissa = e.left(ePos);
    mantissa.remove(u'.');
    const int exponent = e.mid(ePos + 1).toInt();
    QString text;
    const int intDigits = exponent + 1;
    if (intDigits <= 0)
        text = QStringLiteral("0.") + QString(-intDigits, u'0') + mantissa;
    else if (intDigits >= mantissa.size())
        text = mantissa + QString(intDigits - mantissa.size(), u'0');
    else
        text = mantissa.left(intDigits) + u'.' + mantissa.mid(intDigits);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0')) text.chop(1);
        if (text.endsWith(u'.')) text.chop(1);
    }
    return value < 0 ? u'-' + text : text;
}

QString rellenar_izq(QString& texto, int largo, const QString& relleno)
{
    texto = texto.trimmed();
    return fill(texto, largo, relleno) + texto;
}

QString rellenar_izq(const QVariant& texto, int largo, const QString& relleno)
{
    QString t = textOf(texto);
    return rellenar_izq(t, largo, relleno);
}

QString rellenar_der(QString& texto, int largo, const QString& relleno)
{
    texto = texto.trimmed();
    return texto + fill(texto, largo, relleno);
}

QString rellenar_der(const QVariant& texto, int largo, const QString& relleno)
{
    QString t = textOf(texto);
    return rellenar_der(t, largo, relleno);
}

namespace {
// formato_monto's text for a whole number of stored units when the scale is 10^k (k from 2
// to 15), worked out in integers. Below 10^15 units the amount has at most 15 significant
// digits, which the decimal path keeps exactly, so both give the same text; false hands
// every other value to the decimal path.
bool wholeUnitsText(const QVariant& valor, QString& out)
{
    switch (valor.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long: break;
    default: return false;
    }
    if (valor.isNull()) return false;
    quint64 perCent = 1;  // 10^(k-2)
    double scale = 100;
    while (scale < SYSTEM_MOD && scale < 1e15) {
        scale *= 10;
        perCent *= 10;
    }
    if (scale != SYSTEM_MOD) return false;
    const qint64 units = valor.toLongLong();
    const quint64 magnitude = units < 0 ? 0 - quint64(units) : quint64(units);
    if (magnitude >= 1000000000000000ULL) return false;
    quint64 cents = magnitude / perCent;
    if (perCent >= 10 && (magnitude / (perCent / 10)) % 10 >= 5) ++cents;  // half-up on the third decimal
    if (cents == 0) {
        out = QStringLiteral("0");
        return true;
    }
    char text[32];
    char* end = text + sizeof text;
    char* p = end;
    *--p = char('0' + cents % 10);
    *--p = char('0' + cents / 10 % 10);
    *--p = '.';
    quint64 whole = cents / 100;
    do {
        *--p = char('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    if (units < 0) *--p = '-';
    out = QString::fromLatin1(p, end - p);
    return true;
}
} // namespace

QString formato_monto(const QVariant& valor, bool* ok)
{
    QString quick;
    if (wholeUnitsText(valor, quick)) {
        setOk(ok, true);
        return quick;
    }
    double v = 0;
    if (!readNumber(valor, v) || !validScale()) {
        setOk(ok, false);
        return QStringLiteral("0");
    }
    const QString sign = v < 0 ? QStringLiteral("-") : QString();
    QString text = decimalText(std::fabs(v) / SYSTEM_MOD);
    if (text.isEmpty()) {
        setOk(ok, false);
        return QStringLiteral("0");
    }
    setOk(ok, true);
    const qsizetype p = text.indexOf(u'.');
    if (p < 0) {
        text += QStringLiteral(".00");
    } else {
        const qsizetype decimals = text.size() - p - 1;
        if (decimals == 1) {
            text += u'0';
        } else if (decimals >= 3) {
            // Half-up on the third decimal of the text; later digits never count.
            qint64 whole = text.left(p).toLongLong();
            int d = text.mid(p + 1, 2).toInt();
            if (text.at(p + 3) >= u'5') ++d;
            if (d == 100) {
                ++whole;
                d = 0;
            }
            text = QString::number(whole) + u'.' + QStringLiteral("%1").arg(d, 2, 10, QChar(u'0'));
        }
    }
    if (text == QLatin1String("0.00")) return QStringLiteral("0");
    return sign + text;
}

QString amountCell(const QVariant& valor) { return valor.isNull() ? QString() : formato_monto(valor); }

namespace {
// Grouped mode: the plain number of currency units, "," before a fraction.
bool unitsText(const QVariant& valor, QString& out)
{
    double v = 0;
    if (!readNumber(valor, v) || !validScale()) return false;
    out = decimalText(v / SYSTEM_MOD);
    if (out.isEmpty()) return false;
    out.replace(u'.', u',');
    return true;
}
} // namespace

QString mostrar_monto(const QVariant& valor, bool* ok)
{
    if (!groupedMode()) return formato_monto(valor, ok);
    QString text;
    if (!unitsText(valor, text)) {
        setOk(ok, false);
        return QStringLiteral("0");
    }
    setOk(ok, true);
    return text;
}

QString mostrar_monto_miles(const QVariant& valor, bool* ok)
{
    if (!groupedMode()) return formato_monto(valor, ok);
    QString text;
    if (!unitsText(valor, text)) {
        setOk(ok, false);
        return QStringLiteral("0");
    }
    return separar_miles(text, ok);
}

QString separar_miles(QString& texto, bool* ok)
{
    setOk(ok, true);
    if (texto.isEmpty() || !groupedMode()) return texto;
    texto.remove(u'.');
    // Read the text as a number: optional "-", digits, optional "," and decimals.
    const bool negative = texto.startsWith(u'-');
    const QString body = negative ? texto.mid(1) : texto;
    const qsizetype comma = body.indexOf(u',');
    const QString whole = comma < 0 ? body : body.left(comma);
    const QString fraction = comma < 0 ? QString() : body.mid(comma + 1);
    if (whole.isEmpty() || !allDigits(whole) || !allDigits(fraction) || (comma >= 0 && fraction.isEmpty())) {
        setOk(ok, false);
        return texto;
    }
    if (negative || whole.toDouble() < 1000) return texto;
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += u'.';
        grouped += whole.at(i);
    }
    return comma < 0 ? grouped : grouped + u',' + fraction;
}

QString separar_miles(const QVariant& texto, bool* ok)
{
    if (!texto.isValid() || texto.isNull()) {
        setOk(ok, true);
        return QString();
    }
    QString t = textOf(texto);
    return separar_miles(t, ok);
}

QString leer_monto(QString& texto, bool* ok)
{
    QString sign;
    if (texto.startsWith(u'-')) {
        sign = QStringLiteral("-");
        texto.remove(u'-');
    }
    QString t = texto;
    t.replace(u',', u'.');
    QString out;
    if (!storedFromText(t, out)) {
        setOk(ok, false);
        return QStringLiteral("0");
    }
    setOk(ok, true);
    return out == QLatin1String("0") ? out : sign + out;
}

QString leer_monto(const QVariant& texto, bool* ok)
{
    if (!texto.isValid() || texto.isNull()) {
        setOk(ok, false);
        return QStringLiteral("0");
    }
    QString t = textOf(texto);
    return leer_monto(t, ok);
}

QString leer_valor(const QVariant& texto, bool* ok)
{
    if (!texto.isValid() || texto.isNull()) {
        setOk(ok, false);
        return QStringLiteral("0");
    }
    QString t = textOf(texto);
    // The text is read as a number: a leading "-" is its sign (never written back).
    QString sign;
    if (t.startsWith(u'-')) {
        sign = QStringLiteral("-");
        t.remove(0, 1);
    }
    if (groupedMode()) {
        // The grouping dots go; a fraction shown by this mode keeps "," before it.
        t.remove(u'.');
        t.replace(u',', u'.');
    }
    QString out;
    if (!storedFromText(t, out)) {
        setOk(ok, false);
        return QStringLiteral("0");
    }
    setOk(ok, true);
    return out == QLatin1String("0") ? out : sign + out;
}

namespace {
constexpr int kBackspace = 8;

// The zero rules of the amount boxes: after a lone "0" or "-0" only the point (or Backspace)
// is typed, and no "0" makes a zero of two zero decimals.
bool refusedAfterZero(const QString& texto, int KeyAscii)
{
    if (KeyAscii == kBackspace) return false;
    if (KeyAscii != '.' && (texto == QLatin1String("0") || texto == QLatin1String("-0"))) return true;
    return KeyAscii == '0'
        && (texto == QLatin1String("-0.0") || texto == QLatin1String("0.0") || texto == QLatin1String(".0")
            || texto == QLatin1String("-.0"));
}
} // namespace

int tecla_monto(const QString& texto, int KeyAscii)
{
    if (refusedAfterZero(texto, KeyAscii)) return 0;
    const qsizetype p = texto.indexOf(u'.');
    if (p < 0) return KeyAscii;
    if (KeyAscii == '.') return 0;
    if (KeyAscii != kBackspace && texto.size() - p - 1 >= 2) return 0;
    return KeyAscii;
}

int tecla_cupo(const QString& texto, int KeyAscii)
{
    const bool grouped = groupedMode();
    if (grouped && KeyAscii == '0' && texto.isEmpty()) return 0;
    if (texto == QLatin1String("0") && KeyAscii != kBackspace && KeyAscii != '.') return 0;
    if (KeyAscii == '.' && (grouped || texto.size() != 1)) return 0;
    if (KeyAscii == '0' && texto.contains(u'.')) return 0;
    return KeyAscii;
}

namespace {
const QString kAmountForms = QStringLiteral(". Se escribe 1234,56 o 1.234,56.");
}

TypedAmount readTypedAmount(const QString& text)
{
    TypedAmount out;
    const bool negative = text.startsWith(u'-');
    const QStringView body = QStringView(text).sliced(negative ? 1 : 0);
    // The runs of digits around the separators.
    QList<QStringView> runs;
    QString separators;
    qsizetype start = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c == u'.' || c == u',') {
            runs << body.sliced(start, i - start);
            separators += c;
            start = i + 1;
        } else if (c < u'0' || c > u'9') {
            out.why = QStringLiteral("Solo cifras, punto y coma") + kAmountForms;
            return out;
        }
    }
    runs << body.sliced(start);
    // The thousands points, first: each a "." with exactly three digits after it, after a first
    // group of one to three digits that does not start with 0.
    const QStringView first = runs.first();
    qsizetype thousands = 0;
    if (!first.isEmpty() && first.size() <= 3 && first[0] != u'0')
        while (thousands < separators.size() && separators[thousands] == u'.' && runs[thousands + 1].size() == 3)
            ++thousands;
    if (separators.size() - thousands > 1) {
        out.why = QStringLiteral("Un punto o una coma de más") + kAmountForms;
        return out;
    }
    QString plain = negative ? QStringLiteral("-") : QString();
    for (qsizetype i = 0; i <= thousands; ++i) plain += runs[i];
    if (separators.size() > thousands) {
        const QStringView decimals = runs.last();
        if (decimals.size() > 2) {
            out.why = QStringLiteral("Más de dos decimales") + kAmountForms;
            return out;
        }
        plain += u'.';
        plain += decimals;
    }
    out.isAmount = true;
    out.plain = plain;
    return out;
}

QString typedAmountUnits(const QString& text, bool* ok)
{
    TypedAmount read = readTypedAmount(text);
    if (!read.isAmount) {
        setOk(ok, false);
        return QStringLiteral("0");
    }
    return leer_monto(read.plain, ok);
}

bool amountKeyTaken(const QString& text, QChar key)
{
    QString asPoints = text;
    asPoints.replace(u',', u'.');
    return !refusedAfterZero(asPoints, key == u',' ? '.' : key.unicode());
}

} // namespace core
