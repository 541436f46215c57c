#include "platform/db/types.h"

#include <QDate>
#include <QDateTime>
#include <cmath>
#include <limits>

namespace db {

bool isText(DataType t) { return t == DataType::Char || t == DataType::VarChar; }

bool isInteger(DataType t)
{
    return t == DataType::TinyInt || t == DataType::Integer || t == DataType::BigInt;
}

bool isReal(DataType t) { return t == DataType::Single || t == DataType::Double; }

QString typeName(DataType t)
{
    switch (t) {
    case DataType::TinyInt: return QStringLiteral("tinyint");
    case DataType::Integer: return QStringLiteral("int");
    case DataType::BigInt: return QStringLiteral("bigint");
    case DataType::Single: return QStringLiteral("real");
    case DataType::Double: return QStringLiteral("float");
    case DataType::Date: return QStringLiteral("datetime");
    case DataType::Char: return QStringLiteral("char");
    case DataType::VarChar: return QStringLiteral("varchar");
    }
    return QStringLiteral("unknown");
}

bool isMoney(const QVariant& v) { return v.typeId() == qMetaTypeId<Money>(); }

namespace {

bool toReal(const QVariant& in, double& out)
{
    bool ok = false;
    if (isMoney(in)) {
        out = double(in.value<Money>().units) / 10000.0;
        ok = true;
    } else if (in.typeId() == QMetaType::QString) {
        out = in.toString().trimmed().toDouble(&ok);
    } else if (in.canConvert<double>() && in.typeId() != QMetaType::QDate && in.typeId() != QMetaType::QDateTime) {
        out = in.toDouble(&ok);
    }
    return ok && std::isfinite(out);
}

// A double's whole part, toward zero, when it is within 64 bits (2^63 is exact as a double).
bool truncated(double d, qint64& out)
{
    d = std::trunc(d);
    if (!(d >= -0x1p63 && d < 0x1p63)) return false;
    out = qint64(d);
    return true;
}

} // namespace

QString decimalText(unsigned __int128 magnitude, bool negative, int scale)
{
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    while (digits.size() <= scale) digits.prepend(QLatin1Char('0'));
    if (scale > 0) digits.insert(digits.size() - scale, QLatin1Char('.'));
    const bool zero = digits.count(QLatin1Char('0')) + (scale > 0 ? 1 : 0) == digits.size();
    return negative && !zero ? QLatin1Char('-') + digits : digits;
}

bool parseDecimal(const QString& textIn, int scale, unsigned __int128& magnitude, bool& negative)
{
    QString text = textIn.trimmed();
    negative = text.startsWith(QLatin1Char('-'));
    if (negative || text.startsWith(QLatin1Char('+'))) text.remove(0, 1);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    QString whole = dot < 0 ? text : text.left(dot);
    QString frac = dot < 0 ? QString() : text.mid(dot + 1);
    if (whole.isEmpty() && frac.isEmpty()) return false;
    // Digits beyond the scale are rounded half away from zero, as a server's conversion does.
    bool roundUp = false;
    if (frac.size() > scale) {
        roundUp = frac[scale] >= QLatin1Char('5');
        for (QChar c : frac.mid(scale))
            if (!c.isDigit()) return false;
        frac.truncate(scale);
    }
    while (frac.size() < scale) frac += QLatin1Char('0');
    // Zeros before the first digit that counts are no digits of the 38 ("0.999…" of 38 nines).
    QString all = whole + frac;
    qsizetype lead = 0;
    while (lead < all.size() - 1 && all[lead] == QLatin1Char('0')) ++lead;
    all.remove(0, lead);
    if (all.size() > 38) return false;
    unsigned __int128 v = 0;
    for (QChar c : all) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        v = v * 10 + unsigned(c.unicode() - u'0');
    }
    if (roundUp) v += 1;
    magnitude = v;
    return true;
}

bool toInteger(const QVariant& in, qint64& out)
{
    if (isMoney(in)) {
        const qint64 units = in.value<Money>().units;
        const qint64 rest = units % 10000;
        out = units / 10000 + (rest >= 5000 ? 1 : rest <= -5000 ? -1 : 0);
        return true;
    }
    switch (in.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::Bool:
        out = in.toLongLong();
        return true;
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const qulonglong v = in.toULongLong();
        if (v > qulonglong(std::numeric_limits<qint64>::max())) return false;
        out = qint64(v);
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return truncated(in.toDouble(), out);
    case QMetaType::QString: {
        // A decimal's exact text, of any scale (38 digits after the point among them): its
        // digits before the point, nothing rounded; any other number's text as a double.
        const QString text = in.toString().trimmed();
        const qsizetype n = text.size();
        const auto digit = [&](qsizetype i) { return i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); };
        qsizetype i = 0;
        const bool negative = n > 0 && text[0] == QLatin1Char('-');
        if (negative || (n > 0 && text[0] == QLatin1Char('+'))) ++i;
        constexpr unsigned __int128 kBeyond = (unsigned __int128)(1) << 64;
        unsigned __int128 whole = 0;
        qsizetype digits = 0;
        for (; digit(i); ++i, ++digits)
            if (whole < kBeyond) whole = whole * 10 + unsigned(text[i].unicode() - u'0');
        if (i < n && text[i] == QLatin1Char('.'))
            for (++i; digit(i); ++i) ++digits;
        if (i == n && digits > 0) {
            if (whole > (unsigned __int128)(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0)) return false;
            out = negative ? qint64(-whole) : qint64(whole);
            return true;
        }
        bool ok = false;
        const double d = text.toDouble(&ok);
        return ok && truncated(d, out);
    }
    default:
        return false;
    }
}

Error overflowError(const QString& typeName)
{
    return {8115, QStringLiteral("Arithmetic overflow error converting expression to data type %1.").arg(typeName),
            QStringLiteral("22003"), true};
}

Error unreadableDateError()
{
    return {241, QStringLiteral("Conversion failed when converting date and/or time from character string."),
            QStringLiteral("22007"), true};
}

Error dateRangeError(const QString& from, const QString& to)
{
    return {242, QStringLiteral("The conversion of a %1 data type to a %2 data type resulted in an out-of-range value.")
                     .arg(from, to),
            QStringLiteral("22008"), true};
}

QString numberText(const QVariant& v)
{
    if (!isMoney(v)) return v.toString();
    const qint64 units = v.value<Money>().units;
    return decimalText(units < 0 ? -(unsigned __int128)(units) : (unsigned __int128)(units), units < 0, 4);
}

namespace {

// The number of `count` ASCII digits at `at`, or -1.
int digitsAt(const QString& s, qsizetype at, int count)
{
    if (at + count > s.size()) return -1;
    int v = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        if (s[i] < QLatin1Char('0') || s[i] > QLatin1Char('9')) return -1;
        v = v * 10 + (s[i].unicode() - u'0');
    }
    return v;
}

enum class DateText { Read, Unreadable, NoSuchDay };

// A date in one of the forms a server reads under its default settings; a well-formed text of a
// month or day the calendar lacks is out of range, any other text unreadable.
DateText readDateText(const QString& s, QDate& outDay, QTime& outTime)
{
    const int year = digitsAt(s, 0, 4);
    if (year < 0) return DateText::Unreadable;
    const bool dashed = s.size() > 4 && s[4] == QLatin1Char('-');
    const int month = dashed ? digitsAt(s, 5, 2) : digitsAt(s, 4, 2);
    const int day = dashed ? (s.size() > 7 && s[7] == QLatin1Char('-') ? digitsAt(s, 8, 2) : -1) : digitsAt(s, 6, 2);
    if (month < 0 || day < 0) return DateText::Unreadable;
    qsizetype at = dashed ? 10 : 8;
    int hour = 0, minute = 0, second = 0, msec = 0;
    if (at < s.size()) {
        const bool t = dashed && s[at] == QLatin1Char('T');
        if (!t && s[at] != QLatin1Char(' ')) return DateText::Unreadable;
        while (!t && at < s.size() && s[at] == QLatin1Char(' ')) ++at;
        if (t) ++at;
        hour = digitsAt(s, at, 2);
        minute = at + 2 < s.size() && s[at + 2] == QLatin1Char(':') ? digitsAt(s, at + 3, 2) : -1;
        if (hour < 0 || minute < 0) return DateText::Unreadable;
        at += 5;
        const bool seconds = at < s.size() && s[at] == QLatin1Char(':');
        if (t && !seconds) return DateText::Unreadable;
        if (seconds) {
            second = digitsAt(s, at + 1, 2);
            if (second < 0) return DateText::Unreadable;
            at += 3;
            if (at < s.size() && s[at] == QLatin1Char('.')) {
                // One to three digits of a second: ".5" is half of one.
                int places = 0;
                for (++at; places < 4 && digitsAt(s, at, 1) >= 0; ++at, ++places) msec = msec * 10 + digitsAt(s, at, 1);
                if (places == 0 || places > 3) return DateText::Unreadable;
                for (; places < 3; ++places) msec *= 10;
            }
        }
        if (at != s.size() || hour > 23 || minute > 59 || second > 59) return DateText::Unreadable;
    }
    outDay = QDate(year, month, day);
    if (!outDay.isValid()) return DateText::NoSuchDay;
    outTime = QTime(hour, minute, second, msec);
    return DateText::Read;
}

} // namespace

QDateTime dateTimeValue(const QDate& day, const QTime& time) { return QDateTime(day, time, Qt::UTC); }

QDateTime dateTimeValue(const QDateTime& any) { return dateTimeValue(any.date(), any.time()); }

QString dateTimeText(const QDateTime& value) { return value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

QString valueText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDate: return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime: return dateTimeText(value.toDateTime());
    default: return value.toString();
    }
}

QDateTime dateTimeFromText(const QString& text)
{
    QDate day;
    QTime time(0, 0);
    if (readDateText(text.trimmed(), day, time) != DateText::Read) return QDateTime();
    return dateTimeValue(day, time);
}

bool toDateTime(const QVariant& in, QDateTime& out, Error& err, const QString& from)
{
    // The value's own date and time: a datetime has no zone, so none is asked of the machine.
    QDate date;
    QTime time(0, 0);
    // A date that is not text is named as the widest date type a client sends.
    QString source = QStringLiteral("datetime2");
    switch (in.typeId()) {
    case QMetaType::QDate: date = in.toDate(); break;
    case QMetaType::QDateTime: {
        const QDateTime given = in.toDateTime();
        date = given.date();
        time = given.time();
        break;
    }
    case QMetaType::QTime: date = QDate(1900, 1, 1); time = in.toTime(); break;
    case QMetaType::QString:
        source = from;
        switch (readDateText(in.toString().trimmed(), date, time)) {
        case DateText::Read: break;
        case DateText::Unreadable: err = unreadableDateError(); return false;
        case DateText::NoSuchDay: err = dateRangeError(source); return false;
        }
        break;
    default:
        err = {206, QStringLiteral("Operand type clash: a number is incompatible with datetime"), QStringLiteral("22018"), true};
        return false;
    }
    if (!date.isValid() || !time.isValid()) {
        err = dateRangeError(source);
        return false;
    }
    // Days and three-hundredths of a second, each to the nearest: .999 is the next second.
    constexpr qint64 kTicksPerDay = 300LL * 86400;
    qint64 ticks = (qint64(time.msecsSinceStartOfDay()) * 3 + 5) / 10;
    if (ticks >= kTicksPerDay) {
        date = date.addDays(1);
        ticks -= kTicksPerDay;
    }
    if (!isDateTimeDay(date)) {
        err = dateRangeError(source);
        return false;
    }
    out = dateTimeValue(date, QTime::fromMSecsSinceStartOfDay(int((ticks * 10 + 1) / 3)));
    return true;
}

QString cutWhole(const QString& text, qsizetype size)
{
    if (size < 0 || text.size() <= size) return text;
    if (size > 0 && text[size - 1].isHighSurrogate() && text[size].isLowSurrogate()) --size;
    return text.left(size);
}

bool coerceValue(DataType type, int size, const QVariant& in, QVariant& out, Error& err, DataType from)
{
    if (in.isNull() || !in.isValid()) {
        out = QVariant();
        return true;
    }
    if (isText(type)) {
        QString s;
        if (in.typeId() == QMetaType::QDate || in.typeId() == QMetaType::QDateTime)
            s = valueText(in);
        else if (isMoney(in) || in.canConvert<QString>())
            s = numberText(in);
        else {
            err = {206, QStringLiteral("Operand type clash: the value is incompatible with %1").arg(typeName(type)),
                   QStringLiteral("22018"), true};
            return false;
        }
        out = size > 0 ? cutWhole(s, size) : s;
        return true;
    }
    if (isInteger(type)) {
        qint64 v = 0;
        const qint64 lo = type == DataType::TinyInt ? 0 : type == DataType::Integer ? std::numeric_limits<qint32>::min()
                                                                                      : std::numeric_limits<qint64>::min();
        const qint64 hi = type == DataType::TinyInt ? 255 : type == DataType::Integer ? std::numeric_limits<qint32>::max()
                                                                                       : std::numeric_limits<qint64>::max();
        if (!toInteger(in, v) || v < lo || v > hi) {
            err = overflowError(typeName(type));
            return false;
        }
        out = type == DataType::BigInt ? QVariant(v) : QVariant(int(v));
        return true;
    }
    if (isReal(type)) {
        double d = 0;
        if (!toReal(in, d) || (type == DataType::Single && std::fabs(d) > std::numeric_limits<float>::max())) {
            err = overflowError(typeName(type));
            return false;
        }
        out = type == DataType::Single ? QVariant(double(float(d))) : QVariant(d);
        return true;
    }
    QDateTime dt;
    if (!toDateTime(in, dt, err, typeName(from))) return false;
    out = dt;
    return true;
}

Error busyError()
{
    return {3711, QStringLiteral("Operation is not allowed while another command of the connection is executing."),
            QStringLiteral("HY010"), false};
}

bool isBusyRefusal(const Error& err) { return err.number == 3711 && err.sqlState == QLatin1String("HY010"); }

bool isCancelled(const Error& err) { return err.sqlState == QLatin1String("HY008"); }

Error cancelledError(bool reachedServer)
{
    return {-1, reachedServer ? QStringLiteral("Operation canceled.") : QStringLiteral("The request was cancelled before it was sent."),
            QStringLiteral("HY008"), reachedServer};
}

Error givenUpError()
{
    return {10053, QStringLiteral("The request was given up: the server did not answer its cancel, and its link was closed."),
            QStringLiteral("08S01"), true};
}

bool isGivenUp(const Error& err) { return err.number == 10053 && err.sqlState == QLatin1String("08S01"); }

} // namespace db
