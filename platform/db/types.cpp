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

bool toInt64(const QVariant& in, qint64& out)
{
    switch (in.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::Bool:
        out = in.toLongLong();
        return true;
    case QMetaType::ULongLong: {
        const qulonglong v = in.toULongLong();
        if (v > qulonglong(std::numeric_limits<qint64>::max())) return false;
        out = qint64(v);
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = in.toDouble();
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) return false;
        out = qint64(std::llround(d));
        return true;
    }
    case QMetaType::QString: {
        bool ok = false;
        const QString s = in.toString().trimmed();
        out = s.toLongLong(&ok);
        if (ok) return true;
        const double d = s.toDouble(&ok);
        if (!ok || !std::isfinite(d) || d < -9.2e18 || d > 9.2e18) return false;
        out = qint64(std::llround(d));
        return true;
    }
    default:
        return false;
    }
}

bool toReal(const QVariant& in, double& out)
{
    bool ok = false;
    if (in.typeId() == QMetaType::QString)
        out = in.toString().trimmed().toDouble(&ok);
    else if (in.canConvert<double>() && in.typeId() != QMetaType::QDate
             && in.typeId() != QMetaType::QDateTime)
        out = in.toDouble(&ok);
    return ok && std::isfinite(out);
}

} // namespace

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
        if (!toInt64(in, v)) {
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
    // Date
    if (in.typeId() == QMetaType::QDate) {
        if (!in.toDate().isValid()) { why = QStringLiteral("invalid date"); return false; }
        out = QDateTime(in.toDate(), QTime(0, 0));
        return true;
    }
    if (in.typeId() == QMetaType::QDateTime) {
        if (!in.toDateTime().isValid()) { why = QStringLiteral("invalid date"); return false; }
        out = in.toDateTime();
        return true;
    }
    if (in.typeId() == QMetaType::QString) {
        const QString s = in.toString().trimmed();
        QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(s, Qt::ISODate);
            if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
        }
        if (dt.isValid()) {
            out = dt;
            return true;
        }
    }
    why = QStringLiteral("value '%1' cannot be converted to datetime").arg(in.toString());
    return false;
}

Error busyError()
{
    return {3711, QStringLiteral("Operation is not allowed while another command of the connection is executing."),
            QStringLiteral("HY010"), false};
}

bool isBusyRefusal(const Error& err) { return err.number == 3711 && err.sqlState == QLatin1String("HY010"); }

} // namespace db
