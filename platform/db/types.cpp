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

namespace {

bool isMoney(const QVariant& v) { return v.typeId() == qMetaTypeId<Money>(); }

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
    const QString all = whole + frac;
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
        // A decimal's exact text: its digits before the point, read at the text's own scale so
        // nothing is rounded; any other number's text as a double.
        const QString text = in.toString().trimmed();
        const qsizetype dot = text.indexOf(QLatin1Char('.'));
        const int scale = dot < 0 ? 0 : int(text.size() - dot - 1);
        unsigned __int128 magnitude = 0;
        bool negative = false;
        if (parseDecimal(text, scale, magnitude, negative)) {
            for (int i = 0; i < scale; ++i) magnitude /= 10;
            if (magnitude > (unsigned __int128)(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0)) return false;
            out = negative ? qint64(-magnitude) : qint64(magnitude);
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

QString cutWhole(const QString& text, qsizetype size)
{
    if (size < 0 || text.size() <= size) return text;
    if (size > 0 && text[size - 1].isHighSurrogate() && text[size].isLowSurrogate()) --size;
    return text.left(size);
}

bool coerceValue(DataType type, int size, const QVariant& in, QVariant& out, QString& why)
{
    if (in.isNull() || !in.isValid()) {
        out = QVariant();
        return true;
    }
    if (isText(type)) {
        QString s;
        if (in.typeId() == QMetaType::QDate)
            s = in.toDate().toString(Qt::ISODate);
        else if (in.typeId() == QMetaType::QDateTime)
            s = in.toDateTime().toString(Qt::ISODate);
        else if (in.canConvert<QString>())
            s = in.toString();
        else {
            why = QStringLiteral("value cannot be converted to text");
            return false;
        }
        out = size > 0 ? cutWhole(s, size) : s;
        return true;
    }
    if (isInteger(type)) {
        qint64 v = 0;
        if (!toInteger(in, v)) {
            why = QStringLiteral("value '%1' cannot be converted to %2").arg(in.toString(), typeName(type));
            return false;
        }
        const qint64 lo = type == DataType::TinyInt ? 0 : type == DataType::Integer ? std::numeric_limits<qint32>::min()
                                                                                      : std::numeric_limits<qint64>::min();
        const qint64 hi = type == DataType::TinyInt ? 255 : type == DataType::Integer ? std::numeric_limits<qint32>::max()
                                                                                       : std::numeric_limits<qint64>::max();
        if (v < lo || v > hi) {
            why = QStringLiteral("value %1 is out of range for %2").arg(v).arg(typeName(type));
            return false;
        }
        out = type == DataType::BigInt ? QVariant(v) : QVariant(int(v));
        return true;
    }
    if (isReal(type)) {
        double d = 0;
        if (!toReal(in, d)) {
            why = QStringLiteral("value '%1' cannot be converted to %2").arg(in.toString(), typeName(type));
            return false;
        }
        if (type == DataType::Single && std::fabs(d) > std::numeric_limits<float>::max()) {
            why = QStringLiteral("value is out of range for real");
            return false;
        }
        out = type == DataType::Single ? QVariant(double(float(d))) : QVariant(d);
        return true;
    }
    // Date: a datetime holds 1753-01-01 to 9999-12-31; a time alone is of 1900-01-01.
    QDateTime dt;
    if (in.typeId() == QMetaType::QDate) {
        dt = QDateTime(in.toDate(), QTime(0, 0));
    } else if (in.typeId() == QMetaType::QDateTime) {
        dt = in.toDateTime();
    } else if (in.typeId() == QMetaType::QTime) {
        dt = QDateTime(QDate(1900, 1, 1), in.toTime());
    } else if (in.typeId() == QMetaType::QString) {
        const QString s = in.toString().trimmed();
        dt = QDateTime::fromString(s, Qt::ISODate);
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(s, Qt::ISODate);
            if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
        }
    }
    if (!dt.isValid()) {
        why = QStringLiteral("value '%1' cannot be converted to datetime").arg(in.toString());
        return false;
    }
    if (dt.date() < QDate(1753, 1, 1) || dt.date() > QDate(9999, 12, 31)) {
        why = QStringLiteral("value %1 is out of range for datetime").arg(dt.toString(Qt::ISODate));
        return false;
    }
    out = dt;
    return true;
}

Error busyError()
{
    return {3711, QStringLiteral("Operation is not allowed while another command of the connection is executing."),
            QStringLiteral("HY010"), false};
}

bool isBusyRefusal(const Error& err) { return err.number == 3711 && err.sqlState == QLatin1String("HY010"); }

} // namespace db
