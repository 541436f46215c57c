// Values as a procedure's declared columns and parameters hold them.

#include "server/serverparts.h"

#include <QSqlResult>
#include <sqlite3.h>

#include <climits>
#include <cmath>
#include <limits>

namespace server {

Family family(db::DataType t)
{
    if (db::isInteger(t)) return Family::Integer;
    if (db::isReal(t)) return Family::Real;
    if (db::isText(t)) return Family::Text;
    return Family::Date;
}
bool isOutput(db::Direction d) { return d == db::Direction::Output || d == db::Direction::InputOutput; }

double single(double v)
{
    if (!(std::fabs(v) <= double(std::numeric_limits<float>::max()))) {
        const db::Error e = db::overflowError(QStringLiteral("real"));
        throw ProcError(e.number, e.text);
    }
    return double(float(v));
}

QString padRight(const QString& s, int width)
{
    if (s.size() >= width) return s;
    return s + QString(width - s.size(), QLatin1Char(' '));
}

// Whether a prepared statement may change the database (asked of SQLite itself).
bool changesData(const QSqlQuery& q)
{
    const QVariant h = q.result() ? q.result()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0) return true;
    auto* stmt = *static_cast<sqlite3_stmt* const*>(h.constData());
    return !stmt || !sqlite3_stmt_readonly(stmt);
}

// A value in the form its declared column reads back over the wire: text cut to its width
// (fixed-length text padded to it), whole numbers as integers, dates as a datetime holds them
// (to its 1/300 s), decimals as their exact text at the column's scale (whole ones as
// integers). A value the type cannot hold is a fault of the procedure.
void conform(QVariant& v, const Column& c, const QString& procedure)
{
    if (c.type == ColumnType::Values || v.isNull() || !v.isValid()) return;
    const auto wrong = [&] {
        return ProcError(50013, QStringLiteral("Column %1 of %2 cannot hold the value '%3'.")
                                    .arg(c.name, procedure, db::cutWhole(v.toString(), 40)));
    };
    const int id = v.typeId();
    const bool number = id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt
        || id == QMetaType::ULongLong || id == QMetaType::Double || id == QMetaType::Float || id == QMetaType::Bool
        || id == QMetaType::Short || id == QMetaType::UShort || id == QMetaType::UChar;
    switch (c.type) {
    case ColumnType::Char:
    case ColumnType::VarChar: {
        QString s = v.toString();
        if (c.width > 0) s = db::cutWhole(s, c.width);
        if (c.type == ColumnType::Char && c.width > 0) s = padRight(s, c.width);
        v = s;
        return;
    }
    case ColumnType::TinyInt:
    case ColumnType::Int:
    case ColumnType::BigInt: {
        bool ok = number || id == QMetaType::QString;
        qlonglong x = 0;
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = v.toDouble();
            ok = std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18;
            x = qlonglong(d);
        } else if (ok) {
            x = v.toLongLong(&ok);
        }
        if (!ok) throw wrong();
        if (c.type == ColumnType::BigInt) {
            v = x;
            return;
        }
        if (c.type == ColumnType::TinyInt ? (x < 0 || x > 255) : (x < INT_MIN || x > INT_MAX)) throw wrong();
        v = int(x);
        return;
    }
    case ColumnType::Real:
    case ColumnType::Float: {
        bool ok = number || id == QMetaType::QString;
        double d = ok ? v.toDouble(&ok) : 0.0;
        if (!ok || !std::isfinite(d)) throw wrong();
        v = c.type == ColumnType::Real ? double(float(d)) : d;
        return;
    }
    case ColumnType::Decimal: {
        QString text = id == QMetaType::Double || id == QMetaType::Float ? QString::number(v.toDouble(), 'f', c.scale)
                                                                         : v.toString();
        unsigned __int128 magnitude = 0;
        bool negative = false;
        unsigned __int128 limit = 1;
        for (int i = 0; i < c.precision; ++i) limit *= 10;
        if (!(number || id == QMetaType::QString) || !db::parseDecimal(text, c.scale, magnitude, negative) || magnitude >= limit)
            throw wrong();
        if (c.scale == 0 && magnitude <= (unsigned __int128)(std::numeric_limits<qint64>::max()))
            v = negative ? -qlonglong(magnitude) : qlonglong(magnitude);
        else
            v = db::decimalText(magnitude, negative, c.scale);
        return;
    }
    case ColumnType::DateTime: {
        // As a datetime holds it, by the rule its parameters meet; a date alone stays a date.
        QDateTime held;
        db::Error outOfRange;
        if ((id != QMetaType::QDate && id != QMetaType::QDateTime) || !db::toDateTime(v, held, outOfRange)) throw wrong();
        if (id == QMetaType::QDateTime) v = held;
        return;
    }
    case ColumnType::Values:
        return;
    }
}

} // namespace server
