#include "server/tds/wire.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace server::tds {

// ---------------------------------------------------------------- Reader

quint8 Reader::u8()
{
    if (pos_ + 1 > data_.size()) throw ProtocolError("message too short");
    return quint8(data_[pos_++]);
}

quint16 Reader::u16()
{
    const quint16 lo = u8();
    return quint16(lo | (quint16(u8()) << 8));
}

quint32 Reader::u32()
{
    const quint32 lo = u16();
    return lo | (quint32(u16()) << 16);
}

quint64 Reader::u64()
{
    const quint64 lo = u32();
    return lo | (quint64(u32()) << 32);
}

QByteArray Reader::bytes(int n)
{
    if (n == 0) return QByteArray();
    if (n < 0 || n > remaining()) throw ProtocolError("message too short");
    QByteArray out = data_.mid(pos_, n);
    pos_ += n;
    return out;
}

void Reader::skip(int n)
{
    if (n == 0) return;
    if (n < 0 || n > remaining()) throw ProtocolError("message too short");
    pos_ += n;
}

QString Reader::ucs2(int chars)
{
    if (chars < 0 || chars > remaining() / 2) throw ProtocolError("message too short");
    const auto* in = reinterpret_cast<const uchar*>(data_.constData()) + pos_;
    QString s(chars, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(s.data());
    for (int i = 0; i < chars; ++i) out[i] = char16_t(in[2 * i] | (in[2 * i + 1] << 8));
    pos_ += chars * 2;
    return s;
}

void Reader::seek(int pos)
{
    if (pos < 0 || pos > data_.size()) throw ProtocolError("offset out of the message");
    pos_ = pos;
}

// ---------------------------------------------------------------- Writer

void Writer::raw(const char* p, int n)
{
    // (Within the capacity a resize only moves the end: cheaper than a general insert.)
    const qsizetype at = out_.size();
    out_.resize(at + n);
    std::memcpy(out_.data() + at, p, size_t(n));
}

void Writer::littleEndian(quint64 v, int n)
{
    char b[8];
    for (int i = 0; i < n; ++i) b[i] = char(quint8(v >> (8 * i)));
    raw(b, n);
}

void Writer::u16(quint16 v) { littleEndian(v, 2); }

void Writer::u32(quint32 v) { littleEndian(v, 4); }

void Writer::u64(quint64 v) { littleEndian(v, 8); }

void Writer::ucs2(const QString& s)
{
    const qsizetype at = out_.size();
    out_.resize(at + s.size() * 2);
    char* p = out_.data() + at;
    for (QChar c : s) {
        *p++ = char(c.unicode() & 0xFF);
        *p++ = char(c.unicode() >> 8);
    }
}

void Writer::bVarchar(const QString& s)
{
    const QString t = db::cutWhole(s, 0xFF);
    u8(quint8(t.size()));
    ucs2(t);
}

void Writer::usVarchar(const QString& s)
{
    const QString t = db::cutWhole(s, 0xFFFF);
    u16(quint16(t.size()));
    ucs2(t);
}

void Writer::bVarbyte(const QByteArray& b)
{
    const QByteArray t = b.left(0xFF);
    u8(quint8(t.size()));
    bytes(t);
}

void Writer::patchLength(int start)
{
    const int len = size() - start;
    // The tokens that carry a length hold counted fields of at most 255 characters or bytes
    // and a message of a few thousand characters (tokens.cpp): none comes near 65,535 bytes.
    Q_ASSERT(len <= 0xFFFF);
    out_[start - 2] = char(len & 0xFF);
    out_[start - 1] = char((len >> 8) & 0xFF);
}

QByteArray collation() { return QByteArray("\x09\x04\xD0\x00\x34", 5); }

// ---------------------------------------------------------------- the collation's code page

namespace {

// Code page 1252 is Latin-1 but for the bytes 0x80 to 0x9F: these are their characters. The
// five it leaves undefined keep the C1 control of their own value.
constexpr char16_t kCodePageHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80: € C1 ‚ ƒ „ … † ‡
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88: ˆ ‰ Š ‹ Œ C1 Ž C1
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90: C1 ‘ ’ “ ” • – —
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98: ˜ ™ š › œ C1 ž Ÿ
};

char codePageByte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
    for (int i = 0; i < 32; ++i)
        if (kCodePageHigh[i] == c) return char(0x80 + i);
    return '?';
}

} // namespace

QByteArray toCodePage(const QString& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) out[i] = codePageByte(text[i].unicode());
    return out;
}

QString fromCodePage(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 b = quint8(bytes[i]);
        out[i] = QChar(b >= 0x80 && b < 0xA0 ? kCodePageHigh[b - 0x80] : char16_t(b));
    }
    return out;
}

// ---------------------------------------------------------------- types

namespace {

bool isUnicode(quint8 t) { return t == NVarChar || t == NChar || t == NText; }

int timeBytes(int scale) { return scale <= 2 ? 3 : scale <= 4 ? 4 : 5; }

const qint64 kDaysTo1900 = QDate(1900, 1, 1).toJulianDay();
const qint64 kDaysTo0001 = QDate(1, 1, 1).toJulianDay();
// The end of the days of a date and a datetime2, and a datetime's count of 1/300 s in a day.
const qint64 kDaysTo10000 = QDate(10000, 1, 1).toJulianDay();
constexpr qint64 kTicksPerDay = 300LL * 86400;

qint64 pow10(int n)
{
    qint64 v = 1;
    while (n-- > 0) v *= 10;
    return v;
}

QVariant dateTimeFrom(qint64 julian, qint64 msecs)
{
    const QDate d = QDate::fromJulianDay(julian);
    const QTime t = QTime::fromMSecsSinceStartOfDay(int(std::clamp<qint64>(msecs, 0, 86399999)));
    if (!d.isValid()) return QVariant();
    return db::dateTimeValue(d, t);
}

// The caller has checked that `b` holds the n bytes from `from`.
quint64 readLE(const QByteArray& b, int from, int n)
{
    Q_ASSERT(from >= 0 && n >= 0 && from + n <= b.size());
    quint64 v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | quint8(b[from + i]);
    return v;
}

void writeLE(Writer& w, quint64 v, int n)
{
    for (int i = 0; i < n; ++i) w.u8(quint8(v >> (8 * i)));
}

QString textOf(const QByteArray& b, quint8 type, TextFault* fault)
{
    if (isUnicode(type)) {
        QString text;
        const TextFault f = readUtf16(b, text);
        if (fault) *fault = f;
        return text;
    }
    return fromCodePage(b);
}

QByteArray encodeText(const QString& s, quint8 type)
{
    if (!isUnicode(type)) return toCodePage(s);
    Writer w;
    w.ucs2(s);
    return w.data();
}

QVariant decimalValue(const QByteArray& b, int scale)
{
    if (b.size() < 2) throw ProtocolError("bad decimal");
    const bool negative = quint8(b[0]) == 0;
    unsigned __int128 mag = 0;
    for (int i = int(b.size()) - 1; i >= 1; --i) mag = (mag << 8) | quint8(b[i]);
    if (scale == 0 && mag <= (unsigned __int128)(std::numeric_limits<qint64>::max()))
        return QVariant(qlonglong(negative ? -qint64(mag) : qint64(mag)));
    return db::decimalText(mag, negative, scale);
}

// A time of day in units of 10^-scale seconds.
qint64 timeUnits(const QTime& tm, int scale)
{
    const qint64 ms = tm.msecsSinceStartOfDay();
    return scale >= 3 ? ms * pow10(scale - 3) : ms / pow10(3 - scale);
}

// The date and time of day of a value of a date type, as given: a QDateTime's own, whatever its
// zone, or a text's, read as the server reads a text into a datetime, with no zone, so that no
// machine's daylight saving moves or refuses a wall-clock time (a date alone is its midnight).
bool dateParts(const QVariant& v, QDate& d, QTime& t)
{
    QDateTime dt;
    if (v.typeId() == QMetaType::QDateTime)
        dt = v.toDateTime();
    else if (v.typeId() == QMetaType::QDate)
        dt = db::dateTimeValue(v.toDate());
    else if (v.typeId() == QMetaType::QString)
        dt = db::dateTimeFromText(v.toString());
    if (!dt.isValid()) return false;
    d = dt.date();
    t = dt.time();
    return true;
}

} // namespace

TextFault readUtf16(const QByteArray& bytes, QString& text)
{
    Reader r(bytes);
    text = r.ucs2(int(bytes.size() / 2));
    if (bytes.size() % 2 != 0) return TextFault::OddLength;
    return text.isValidUtf16() ? TextFault::None : TextFault::LoneSurrogate;
}

QString describe(TextFault fault)
{
    switch (fault) {
    case TextFault::OddLength: return QStringLiteral("its length is an odd number of bytes");
    case TextFault::LoneSurrogate: return QStringLiteral("it holds a lone surrogate");
    case TextFault::None: break;
    }
    return QString();
}

QVariant moneyValue(const QString& exactText)
{
    unsigned __int128 units = 0;
    bool negative = false;
    if (!db::parseDecimal(exactText, 4, units, negative) || units > (unsigned __int128)(std::numeric_limits<qint64>::max()))
        return exactText;
    return QVariant::fromValue(db::Money{negative ? -qint64(units) : qint64(units)});
}

quint8 decimalLength(int precision) { return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17; }

bool decimalLengthHolds(const TypeInfo& t)
{
    // The largest magnitude of the precision, 10^p - 1, within the length's bytes after the sign.
    unsigned __int128 largest = 1;
    for (int i = 0; i < t.precision; ++i) largest *= 10;
    largest -= 1;
    const int bytes = int(t.maxLength) - 1;
    return bytes >= 16 || (bytes > 0 && (largest >> (8 * bytes)) == 0);
}

QString typeName(const TypeInfo& t)
{
    switch (t.type) {
    case IntN:
        return t.maxLength == 1 ? QStringLiteral("tinyint") : t.maxLength == 2 ? QStringLiteral("smallint")
            : t.maxLength == 8 ? QStringLiteral("bigint") : QStringLiteral("int");
    case BitN: return QStringLiteral("bit");
    case FltN: return t.maxLength == 4 ? QStringLiteral("real") : QStringLiteral("float");
    case MoneyN: return t.maxLength == 4 ? QStringLiteral("smallmoney") : QStringLiteral("money");
    case DecimalN: case NumericN: return QStringLiteral("numeric");
    case DateTimN: return t.maxLength == 4 ? QStringLiteral("smalldatetime") : QStringLiteral("datetime");
    case DateN: return QStringLiteral("date");
    case TimeN: return QStringLiteral("time");
    case DateTime2N: return QStringLiteral("datetime2");
    case DateTimeOffsetN: return QStringLiteral("datetimeoffset");
    case Guid: return QStringLiteral("uniqueidentifier");
    case BigVarChr: return QStringLiteral("varchar");
    case BigChar: return QStringLiteral("char");
    case NVarChar: return QStringLiteral("nvarchar");
    case NChar: return QStringLiteral("nchar");
    case BigVarBin: return QStringLiteral("varbinary");
    case BigBinary: return QStringLiteral("binary");
    case Text: return QStringLiteral("text");
    case NText: return QStringLiteral("ntext");
    default: return QStringLiteral("sql_variant");
    }
}

TypeInfo readTypeInfo(Reader& r)
{
    TypeInfo t;
    t.type = r.u8();
    switch (t.type) {
    case NullType: case Int1: case Bit: case Int2: case Int4: case DateTim4: case Flt4: case Money:
    case DateTime: case Flt8: case Money4: case Int8:
        t.maxLength = t.type == Int1 || t.type == Bit ? 1 : t.type == Int2 ? 2
            : (t.type == Int8 || t.type == Flt8 || t.type == Money || t.type == DateTime) ? 8 : t.type == NullType ? 0 : 4;
        break;
    case Guid: case IntN: case BitN: case FltN: case MoneyN: case DateTimN: {
        t.maxLength = r.u8();
        // Only the widths the types have: a value is then read and written at its width.
        const quint32 n = t.maxLength;
        const bool ok = t.type == Guid ? n == 16
            : t.type == IntN           ? n == 1 || n == 2 || n == 4 || n == 8
            : t.type == BitN           ? n == 1
            : n == 4 || n == 8;
        if (!ok) throw ProtocolError("bad type length");
        break;
    }
    case DecimalN: case NumericN:
        t.maxLength = r.u8();
        t.precision = r.u8();
        t.scale = r.u8();
        // A sign byte and at most 16 bytes of magnitude hold the 38 digits of the widest.
        if (t.maxLength < 2 || t.maxLength > 17 || t.precision < 1 || t.precision > 38 || t.scale > t.precision)
            throw ProtocolError("bad decimal type");
        break;
    case DateN:
        t.maxLength = 3;
        break;
    case TimeN: case DateTime2N: case DateTimeOffsetN:
        t.scale = r.u8();
        if (t.scale > 7) throw ProtocolError("bad time scale");
        break;
    case BigVarBin: case BigBinary:
        t.maxLength = r.u16();
        break;
    case BigVarChr: case BigChar: case NVarChar: case NChar:
        t.maxLength = r.u16();
        r.skip(5);
        break;
    case Text: case NText: case Image:
        t.maxLength = r.u32();
        if (t.type != Image) r.skip(5);
        break;
    default:
        throw ProtocolError("unsupported type");
    }
    return t;
}

void writeTypeInfo(Writer& w, const TypeInfo& t)
{
    w.u8(t.type);
    switch (t.type) {
    case Guid: case IntN: case BitN: case FltN: case MoneyN: case DateTimN:
        w.u8(quint8(t.maxLength));
        break;
    case DecimalN: case NumericN:
        w.u8(quint8(t.maxLength));
        w.u8(t.precision);
        w.u8(t.scale);
        break;
    case TimeN: case DateTime2N: case DateTimeOffsetN:
        w.u8(t.scale);
        break;
    case BigVarBin: case BigBinary:
        w.u16(quint16(t.maxLength));
        break;
    case BigVarChr: case BigChar: case NVarChar: case NChar:
        w.u16(quint16(t.maxLength));
        w.bytes(collation());
        break;
    case Text: case NText: case Image:
        w.u32(t.maxLength);
        if (t.type != Image) w.bytes(collation());
        break;
    default:
        break;
    }
}

QVariant readValue(Reader& r, const TypeInfo& t, TextFault* fault, bool* notInstance)
{
    int len = 0;
    switch (t.type) {
    case NullType:
        return QVariant();
    case Int1: case Bit: case Int2: case Int4: case DateTim4: case Flt4: case Money: case DateTime:
    case Flt8: case Money4: case Int8:
        len = int(t.maxLength);
        break;
    case BigVarChr: case BigChar: case NVarChar: case NChar: case BigVarBin: case BigBinary:
        if (t.plp()) {
            const quint64 total = r.u64();
            if (total == ~quint64(0)) return QVariant();
            QByteArray all;
            for (;;) {
                const quint32 chunk = r.u32();
                if (chunk == 0) break;
                if (chunk > quint32(r.remaining())) throw ProtocolError("message too short");
                all += r.bytes(int(chunk));
            }
            if (t.type == BigVarBin) return all;
            return textOf(all, t.type, fault);
        } else {
            const quint16 n = r.u16();
            if (n == 0xFFFF) return QVariant();
            const QByteArray b = r.bytes(n);
            if (t.type == BigVarBin || t.type == BigBinary) return b;
            return textOf(b, t.type, fault);
        }
    case Text: case NText: case Image: {
        const quint32 n = r.u32();
        if (n == 0xFFFFFFFF) return QVariant();
        if (n > quint32(r.remaining())) throw ProtocolError("message too short");
        const QByteArray b = r.bytes(int(n));
        return t.type == Image ? QVariant(b) : QVariant(textOf(b, t.type, fault));
    }
    default:
        len = r.u8();
        if (len == 0) return QVariant();
        break;
    }
    const QByteArray b = r.bytes(len);
    const auto outside = [&] {
        if (!notInstance) throw ProtocolError("value outside its type");
        *notInstance = true;
        return QVariant();
    };
    switch (t.type) {
    case Int1: case BitN: case Bit:
        if (t.type == BitN && len != 1) break;
        return t.type == Int1 ? QVariant(int(quint8(b[0]))) : QVariant(int(quint8(b[0]) != 0));
    case Int2: return QVariant(int(qint16(readLE(b, 0, 2))));
    case Int4: return QVariant(int(qint32(readLE(b, 0, 4))));
    case Int8: return QVariant(qlonglong(readLE(b, 0, 8)));
    case IntN:
        if (len == 1) return QVariant(int(quint8(b[0])));
        if (len == 2) return QVariant(int(qint16(readLE(b, 0, 2))));
        if (len == 4) return QVariant(int(qint32(readLE(b, 0, 4))));
        if (len == 8) return QVariant(qlonglong(readLE(b, 0, 8)));
        break;
    case Flt4: case Flt8: case FltN:
        if (len == 4) {
            const quint32 bits = quint32(readLE(b, 0, 4));
            float f;
            std::memcpy(&f, &bits, 4);
            return QVariant(double(f));
        }
        if (len == 8) {
            const quint64 bits = readLE(b, 0, 8);
            double d;
            std::memcpy(&d, &bits, 8);
            return QVariant(d);
        }
        break;
    case Money: case Money4: case MoneyN: {
        qint64 units = 0;
        if (len == 4) units = qint32(readLE(b, 0, 4));
        else if (len == 8) units = qint64((readLE(b, 0, 4) << 32) | readLE(b, 4, 4));
        else break;
        const bool neg = units < 0;
        return db::decimalText(neg ? -(unsigned __int128)(units) : (unsigned __int128)(units), neg, 4);
    }
    case DecimalN: case NumericN:
        if (len > 17) break;
        return decimalValue(b, t.scale);
    case DateTime: case DateTimN: case DateTim4:
        if (len == 8) {
            const qint64 days = qint32(readLE(b, 0, 4));
            const qint64 ticks = readLE(b, 4, 4);
            if (ticks >= kTicksPerDay || !db::isDateTimeDay(QDate::fromJulianDay(kDaysTo1900 + days))) return outside();
            return dateTimeFrom(kDaysTo1900 + days, (ticks * 10 + 1) / 3);
        }
        if (len == 4) {
            const qint64 minutes = qint64(readLE(b, 2, 2));
            if (minutes >= 1440) return outside();
            return dateTimeFrom(kDaysTo1900 + qint64(readLE(b, 0, 2)), minutes * 60000);
        }
        break;
    case DateN:
        if (len != 3) break;
        if (qint64(readLE(b, 0, 3)) >= kDaysTo10000 - kDaysTo0001) return outside();
        return QVariant(QDate::fromJulianDay(kDaysTo0001 + qint64(readLE(b, 0, 3))));
    case TimeN: case DateTime2N: case DateTimeOffsetN: {
        // The time at the scale's width, then a date (three bytes), then an offset (two).
        const int tb = timeBytes(t.scale);
        if (len != tb + (t.type == TimeN ? 0 : t.type == DateTime2N ? 3 : 5)) break;
        const qint64 units = qint64(readLE(b, 0, tb));
        if (units >= 86400 * pow10(t.scale)) return outside();
        const qint64 ms = units * 1000 / pow10(t.scale);
        if (t.type == TimeN) return QVariant(QTime::fromMSecsSinceStartOfDay(int(ms)));
        if (qint64(readLE(b, tb, 3)) >= kDaysTo10000 - kDaysTo0001) return outside();
        return dateTimeFrom(kDaysTo0001 + qint64(readLE(b, tb, 3)), ms);
    }
    case Guid:
        if (len != 16) break;
        return b;
    default:
        break;
    }
    throw ProtocolError("bad value length");
}

bool writeValue(Writer& w, const TypeInfo& t, const QVariant& v)
{
    const bool null = v.isNull() || !v.isValid();
    switch (t.type) {
    case IntN: case BitN: {
        if (null) { w.u8(0); return true; }
        qint64 x = 0;
        if (!db::toInteger(v, x)) return false;
        const int n = t.type == BitN ? 1 : int(t.maxLength);
        if (n == 1 && (x < 0 || x > 255)) return false;
        if (n == 2 && (x < -32768 || x > 32767)) return false;
        if (n == 4 && (x < std::numeric_limits<qint32>::min() || x > std::numeric_limits<qint32>::max())) return false;
        w.u8(quint8(n));
        writeLE(w, quint64(t.type == BitN ? (x != 0) : x), n);
        return true;
    }
    case FltN: {
        if (null) { w.u8(0); return true; }
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d)) return false;
        if (t.maxLength == 4 && std::fabs(d) > std::numeric_limits<float>::max()) return false;
        w.u8(quint8(t.maxLength));
        if (t.maxLength == 4) {
            const float f = float(d);
            quint32 bits;
            std::memcpy(&bits, &f, 4);
            w.u32(bits);
        } else {
            quint64 bits;
            std::memcpy(&bits, &d, 8);
            w.u64(bits);
        }
        return true;
    }
    case MoneyN: case DecimalN: case NumericN: {
        if (null) { w.u8(0); return true; }
        const int scale = t.type == MoneyN ? 4 : t.scale;
        QString text;
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            if (!std::isfinite(v.toDouble())) return false;
            text = QString::number(v.toDouble(), 'f', scale);
        } else {
            text = db::numberText(v);
        }
        unsigned __int128 mag = 0;
        bool neg = false;
        if (!db::parseDecimal(text, scale, mag, neg)) return false;
        if (t.type == MoneyN) {
            // money: eight bytes of ten-thousandths, the high half first; smallmoney: four.
            const bool small = t.maxLength == 4;
            const unsigned __int128 largest = small ? std::numeric_limits<qint32>::max() : std::numeric_limits<qint64>::max();
            if (mag > largest + (neg ? 1 : 0)) return false;
            const qint64 units = neg ? qint64(-mag) : qint64(mag);
            w.u8(quint8(t.maxLength));
            if (!small) w.u32(quint32(quint64(units) >> 32));
            w.u32(quint32(quint64(units)));
            return true;
        }
        unsigned __int128 limit = 1;
        for (int i = 0; i < t.precision; ++i) limit *= 10;
        // Within the precision, in a length that holds every value of it: never cut.
        if (mag >= limit || !decimalLengthHolds(t)) return false;
        const int bytes = int(t.maxLength) - 1;
        w.u8(quint8(t.maxLength));
        w.u8(neg && mag != 0 ? 0 : 1);
        for (int i = 0; i < bytes; ++i) w.u8(quint8(mag >> (8 * i)));
        return true;
    }
    case DateTimN: case DateTime2N: case DateN: {
        if (null) { w.u8(0); return true; }
        QDate d;
        QTime tm;
        if (!dateParts(v, d, tm)) return false;
        if (t.type == DateTimN && t.maxLength == 4) {
            // smalldatetime: days since 1900 and minutes since midnight, two bytes each, to
            // the nearest minute (29.998 s down, 29.999 s up), up to 2079-06-06 23:59.
            const qint64 minutes = (d.toJulianDay() - kDaysTo1900) * 1440 + (tm.msecsSinceStartOfDay() + 30001) / 60000;
            if (minutes < 0 || minutes / 1440 > 0xFFFF) return false;
            w.u8(4);
            w.u16(quint16(minutes / 1440));
            w.u16(quint16(minutes % 1440));
            return true;
        }
        if (t.type == DateTimN) {
            // Days since 1900 and three-hundredths of a second since midnight, as the value a
            // datetime holds (the last 1.5 ms of a day are the next day's start).
            QDateTime held;
            db::Error outOfRange;
            if (!db::toDateTime(db::dateTimeValue(d, tm), held, outOfRange)) return false;
            const qint64 days = held.date().toJulianDay() - kDaysTo1900;
            const qint64 ticks = (qint64(held.time().msecsSinceStartOfDay()) * 3 + 5) / 10;
            w.u8(8);
            w.u32(quint32(qint32(days)));
            w.u32(quint32(ticks));
            return true;
        }
        if (d.year() < 1 || d.year() > 9999) return false;
        if (t.type == DateN) {
            w.u8(3);
            writeLE(w, quint64(d.toJulianDay() - kDaysTo0001), 3);
            return true;
        }
        const int tb = timeBytes(t.scale);
        w.u8(quint8(tb + 3));
        writeLE(w, quint64(timeUnits(tm, t.scale)), tb);
        writeLE(w, quint64(d.toJulianDay() - kDaysTo0001), 3);
        return true;
    }
    case TimeN: {
        if (null) { w.u8(0); return true; }
        QTime tm;
        if (v.typeId() == QMetaType::QTime) tm = v.toTime();
        else if (v.typeId() == QMetaType::QDateTime) tm = v.toDateTime().time();
        else if (v.typeId() == QMetaType::QString) tm = QTime::fromString(v.toString().trimmed(), Qt::ISODateWithMs);
        if (!tm.isValid()) return false;
        const int tb = timeBytes(t.scale);
        w.u8(quint8(tb));
        writeLE(w, quint64(timeUnits(tm, t.scale)), tb);
        return true;
    }
    case DateTimeOffsetN: {
        // The time and date in UTC, then the offset in minutes; a time without a zone is
        // taken as UTC.
        if (null) { w.u8(0); return true; }
        QDate d;
        QTime tm;
        int offset = 0;
        if (v.typeId() == QMetaType::QDateTime && v.toDateTime().timeSpec() != Qt::LocalTime) {
            const QDateTime dt = v.toDateTime();
            offset = dt.offsetFromUtc() / 60;
            const QDateTime utc = dt.toUTC();
            d = utc.date();
            tm = utc.time();
        } else if (!dateParts(v, d, tm)) {
            return false;
        }
        if (d.year() < 1 || d.year() > 9999) return false;
        const int tb = timeBytes(t.scale);
        w.u8(quint8(tb + 5));
        writeLE(w, quint64(timeUnits(tm, t.scale)), tb);
        writeLE(w, quint64(d.toJulianDay() - kDaysTo0001), 3);
        w.u16(quint16(qint16(offset)));
        return true;
    }
    case Guid: {
        if (null) { w.u8(0); return true; }
        QByteArray b;
        if (v.typeId() == QMetaType::QByteArray) {
            b = v.toByteArray();
        } else {
            // A GUID's first three groups travel little-endian.
            const QUuid id = v.typeId() == QMetaType::QUuid ? v.toUuid() : QUuid::fromString(v.toString().trimmed());
            if (id.isNull() && v.typeId() != QMetaType::QUuid) {
                // Null is also what an unreadable text gives: only the all-zero GUID is that.
                QString digits = v.toString();
                digits.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-')).remove(QLatin1Char('0'));
                if (!digits.trimmed().isEmpty()) return false;
            }
            const QByteArray rfc = id.toRfc4122();
            b = QByteArray(16, '\0');
            for (int i = 0; i < 4; ++i) b[i] = rfc[3 - i];
            b[4] = rfc[5];
            b[5] = rfc[4];
            b[6] = rfc[7];
            b[7] = rfc[6];
            for (int i = 8; i < 16; ++i) b[i] = rfc[i];
        }
        if (b.size() != 16) return false;
        w.u8(16);
        w.bytes(b);
        return true;
    }
    case BigVarChr: case BigChar: case NVarChar: case NChar: case BigVarBin: case BigBinary: {
        const bool binary = t.type == BigVarBin || t.type == BigBinary;
        // Bytes only: a server converts no text into binary implicitly.
        if (binary && !null && v.typeId() != QMetaType::QByteArray) return false;
        // Text in UTF-16 goes straight into the reply, with no copy of its own.
        const bool utf16 = !binary && isUnicode(t.type);
        if (t.plp()) {
            if (null) { w.u64(~quint64(0)); return true; }
            if (utf16) {
                const QString s = db::valueText(v);
                const quint32 size = quint32(s.size() * 2);
                w.u64(size);
                if (size > 0) {
                    w.u32(size);
                    w.ucs2(s);
                }
                w.u32(0);
                return true;
            }
            const QByteArray b = binary ? v.toByteArray() : encodeText(db::valueText(v), t.type);
            w.u64(quint64(b.size()));
            if (!b.isEmpty()) {
                w.u32(quint32(b.size()));
                w.bytes(b);
            }
            w.u32(0);
            return true;
        }
        if (null) { w.u16(0xFFFF); return true; }
        QByteArray b;
        if (binary) {
            b = v.toByteArray();
            if (t.type == BigBinary && quint32(b.size()) < t.maxLength) b.append(QByteArray(int(t.maxLength) - int(b.size()), '\0'));
        } else {
            QString s = db::valueText(v);
            const int width = int(t.maxLength) / (isUnicode(t.type) ? 2 : 1);
            if ((t.type == NChar || t.type == BigChar) && s.size() < width) s += QString(width - s.size(), QLatin1Char(' '));
            if (utf16) {
                if (quint64(s.size()) * 2 > t.maxLength) return false;
                w.u16(quint16(s.size() * 2));
                w.ucs2(s);
                return true;
            }
            b = encodeText(s, t.type);
        }
        if (quint32(b.size()) > t.maxLength) return false;
        w.u16(quint16(b.size()));
        w.bytes(b);
        return true;
    }
    case Text: case NText: {
        if (null) { w.u8(0); return true; }
        // A text column's value carries a text pointer and a time stamp before its data.
        const QByteArray b = encodeText(db::valueText(v), t.type);
        w.u8(16);
        w.bytes(QByteArray(16, '\xff'));
        w.bytes(QByteArray(8, '\xff'));
        w.u32(quint32(b.size()));
        w.bytes(b);
        return true;
    }
    default:
        return false;
    }
}

void skipHeaders(Reader& r)
{
    const quint32 total = r.u32();
    if (total < 4 || total - 4 > quint32(r.remaining())) throw ProtocolError("bad headers");
    r.skip(int(total - 4));
}

namespace {

// What a byte where a parameter may begin can be, besides the length of the parameter's name.
enum class Separator { None, Next, NoExec };

// The byte at `pos` of an RPC message, where a parameter may begin.
Separator separatorAt(const QByteArray& payload, int pos)
{
    const quint8 b = quint8(payload[pos]);
    return b == 0xFF ? Separator::Next : b == 0xFE ? Separator::NoExec : Separator::None;
}

// A separator read where the length of a parameter's name could have been: where it is, and
// what had been read before it (the requests, and the parameters of the last of them).
struct Choice {
    int pos;
    size_t requests;
    size_t parameters;
};

// A request's name or number, then its option flags.
// Whether the UTF-16LE text of `chars` characters at `at` in the payload is `name`.
bool sameText(const QByteArray& payload, int at, int chars, const QString& name)
{
    if (name.size() != chars || at < 0 || qsizetype(at) + 2 * qsizetype(chars) > payload.size()) return false;
    const auto* in = reinterpret_cast<const uchar*>(payload.constData()) + at;
    for (int i = 0; i < chars; ++i)
        if (name[i].unicode() != char16_t(in[2 * i] | (in[2 * i + 1] << 8))) return false;
    return true;
}

// A request's head. `previous`: the name of the request before, whose text a request of the
// same name shares (the calls of a message mostly name one procedure).
RpcRequest readHead(Reader& r, const QByteArray& payload, const QString* previous = nullptr)
{
    RpcRequest request;
    const quint16 nameLength = r.u16();
    if (nameLength == 0xFFFF) {
        request.byNumber = true;
        request.procedureId = r.u16();
    } else if (previous && sameText(payload, r.pos(), nameLength, *previous)) {
        request.name = *previous;
        r.skip(2 * nameLength);
    } else {
        request.name = r.ucs2(nameLength);
    }
    r.u16();  // option flags
    return request;
}

void readParameter(Reader& r, RpcRequest& request)
{
    RpcParameter p;
    p.name = r.bVarchar();
    p.status = r.u8();
    p.type = readTypeInfo(r);
    p.value = readValue(r, p.type, &p.fault, &p.notInstance);
    request.parameters.push_back(std::move(p));
}

// The parameters of the last request read, then the requests after it, to the message's end.
// A separator that could be the length of a parameter's name instead is read as the separator
// and noted in `choices` (the last `keep` of them), to be read again as a name if the rest of
// the message does not read after it. `named`: the byte at the reader is a name's length.
void readOn(Reader& r, const QByteArray& payload, std::vector<RpcRequest>& out, std::vector<Choice>& choices, int keep,
            bool named)
{
    while (!r.atEnd()) {
        const Separator s = named ? Separator::None : separatorAt(payload, r.pos());
        named = false;
        if (s == Separator::None) {
            readParameter(r, out.back());
            continue;
        }
        // Too near the end for a parameter so named (the name, its status, a type): a separator.
        const int shortestNamed = 1 + 2 * quint8(payload[r.pos()]) + 1 + 1;
        if (keep > 0 && r.remaining() >= shortestNamed) {
            choices.push_back({r.pos(), out.size(), out.back().parameters.size()});
            if (int(choices.size()) > keep) choices.erase(choices.begin());
        }
        r.u8();
        if (s == Separator::NoExec) out.back().noExec = true;
        if (!r.atEnd()) out.push_back(readHead(r, payload, &out.back().name));
    }
}

} // namespace

void readRpc(const QByteArray& payload, std::vector<RpcRequest>& out, int* bytesRead)
{
    out.clear();
    Reader r(payload);
    skipHeaders(r);
    // A request takes five bytes at least (its name's length, its option flags, the separator
    // before the next): room for as many is set aside at once, and a large message's requests
    // fill it without being moved to grow it (nor, read into the room of an earlier one, touch
    // fresh memory).
    out.reserve(size_t(r.remaining() / 5 + 1));
    out.push_back(readHead(r, payload));
    // A separator gone back on, read again as a name's length, spends one of a few tries a
    // message has, so its reading stays a few passes at most; one that stays a separator
    // spends none. Only the latest `guesses` choices can still be gone back to: no more are kept.
    constexpr int kGuesses = 8;
    int guesses = kGuesses;
    std::vector<Choice> choices;
    int reread = 0;
    auto tell = [&] {
        if (bytesRead) *bytesRead = r.pos() + reread;
    };
    bool named = false;
    for (;;) {
        try {
            readOn(r, payload, out, choices, guesses, named);
            break;
        } catch (const ProtocolError&) {
            if (choices.empty()) {
                tell();
                throw;
            }
            const Choice c = choices.back();
            choices.pop_back();
            --guesses;
            reread += r.pos() - c.pos;
            out.resize(c.requests);
            out.back().parameters.resize(c.parameters);
            out.back().noExec = false;
            r.seek(c.pos);
            named = true;
        }
    }
    tell();
}

TypeInfo nullableType(const TypeInfo& t)
{
    TypeInfo n = t;
    switch (t.type) {
    case Int1: case Int2: case Int4: case Int8:
        n.type = IntN;
        break;
    case NullType:
        n.type = IntN;
        n.maxLength = 4;
        break;
    case Bit: n.type = BitN; break;
    case Flt4: case Flt8: n.type = FltN; break;
    case Money: case Money4: n.type = MoneyN; n.maxLength = t.type == Money4 ? 4 : 8; break;
    case DateTime: case DateTim4: n.type = DateTimN; n.maxLength = t.type == DateTim4 ? 4 : 8; break;
    case Image: n.type = BigVarBin; n.maxLength = 0xFFFF; break;
    default: break;
    }
    return n;
}

db::DataType dataTypeOf(const TypeInfo& t, int& size)
{
    size = 0;
    switch (t.type) {
    case Int1: return db::DataType::TinyInt;
    case Bit: case BitN: return db::DataType::TinyInt;
    case Int2: case Int4: return db::DataType::Integer;
    case Int8: return db::DataType::BigInt;
    case IntN:
        return t.maxLength == 1 ? db::DataType::TinyInt : t.maxLength == 8 ? db::DataType::BigInt : db::DataType::Integer;
    case Flt4: return db::DataType::Single;
    case Flt8: case Money: case Money4: case MoneyN: return db::DataType::Double;
    case FltN: return t.maxLength == 4 ? db::DataType::Single : db::DataType::Double;
    case DecimalN: case NumericN: return t.scale == 0 ? db::DataType::BigInt : db::DataType::Double;
    case DateTime: case DateTim4: case DateTimN: case DateN: case DateTime2N: case DateTimeOffsetN: case TimeN:
        return db::DataType::Date;
    case NChar: case BigChar:
        size = int(t.maxLength) / (t.type == NChar ? 2 : 1);
        return db::DataType::Char;
    default:
        if (t.type == NVarChar || t.type == BigVarChr)
            size = t.plp() ? 0 : int(t.maxLength) / (t.type == NVarChar ? 2 : 1);
        return db::DataType::VarChar;
    }
}

} // namespace server::tds
