#include "server/tds/tokens.h"

#include "server/statements.h"

namespace server::tds {

namespace {

const char* const kServerName = "PLEXA-STANDIN";

// SQL Server's classes for the errors the stand-in raises.
quint8 errorClass(int number)
{
    switch (number) {
    case 18456: return 14;
    case 4060: return 11;
    case 911: return 16;
    case 102: return 15;
    case 103: return 15;
    default: return 16;
    }
}

// The wire type of a result column: its declaration; a column typed by its values (an
// ad-hoc set) takes what they hold.
TypeInfo columnType(const Column& declared, const db::Recordset& rs, int column)
{
    TypeInfo t;
    switch (declared.type) {
    case ColumnType::Decimal:
        t.type = DecimalN;
        t.precision = quint8(qBound(1, declared.precision, 38));
        t.scale = quint8(qBound(0, declared.scale, int(t.precision)));
        t.maxLength = decimalLength(t.precision);
        return t;
    case ColumnType::Char:
    case ColumnType::VarChar: {
        const bool wide = declared.width <= 0 || declared.width > 4000;
        t.type = declared.type == ColumnType::Char && !wide ? NChar : NVarChar;
        t.maxLength = wide ? 0xFFFF : quint32(declared.width * 2);
        return t;
    }
    case ColumnType::TinyInt: t.type = IntN; t.maxLength = 1; return t;
    case ColumnType::Int: t.type = IntN; t.maxLength = 4; return t;
    case ColumnType::BigInt: t.type = IntN; t.maxLength = 8; return t;
    case ColumnType::Real: t.type = FltN; t.maxLength = 4; return t;
    case ColumnType::Float: t.type = FltN; t.maxLength = 8; return t;
    case ColumnType::DateTime: t.type = DateTimN; t.maxLength = 8; return t;
    case ColumnType::Values: break;
    }
    bool text = false, real = false, wide = false, integer = false, date = false, bytes = false;
    qsizetype longest = 0;
    for (size_t i = 0; i < rs.rowCount(); ++i) {
        const QVariant& v = rs.row(i)[size_t(column)];
        if (v.isNull() || !v.isValid()) continue;
        switch (v.typeId()) {
        case QMetaType::Int: case QMetaType::Bool: case QMetaType::Short: case QMetaType::UShort: case QMetaType::UChar:
            integer = true;
            break;
        case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong: case QMetaType::Long:
            integer = wide = true;
            break;
        case QMetaType::Double: case QMetaType::Float:
            real = true;
            break;
        case QMetaType::QDateTime: case QMetaType::QDate:
            date = true;
            break;
        case QMetaType::QByteArray:
            bytes = true;
            longest = qMax(longest, v.toByteArray().size());
            break;
        default:
            text = true;
            longest = qMax(longest, v.toString().size());
            break;
        }
    }
    if (text || (date && (integer || real))) {
        t.type = NVarChar;
        t.maxLength = longest > 4000 ? 0xFFFF : 8000;
    } else if (bytes) {
        t.type = BigVarBin;
        t.maxLength = longest > 8000 ? 0xFFFF : 8000;
    } else if (real) {
        t.type = FltN;
        t.maxLength = 8;
    } else if (integer) {
        t.type = IntN;
        t.maxLength = wide ? 8 : 4;
    } else if (date) {
        t.type = DateTimN;
        t.maxLength = 8;
    } else {
        t.type = NVarChar;
        t.maxLength = 8000;
    }
    return t;
}

} // namespace

namespace {

// A DONE of a link of TDS 7.2 or later, or (`narrow`) of an older client, whose row count has
// four bytes.
void writeDoneOf(Writer& w, quint8 token, quint16 status, quint16 command, quint64 rows, bool narrow)
{
    // Written in one piece: a reply of many statements holds a DONE for each.
    char b[13] = {char(token), char(status & 0xFF), char(status >> 8), char(command & 0xFF), char(command >> 8)};
    for (int i = 0; i < 8; ++i) b[5 + i] = char(quint8(rows >> (8 * i)));
    w.raw(b, narrow ? 9 : 13);
}

} // namespace

void writeDone(Writer& w, quint8 token, quint16 status, quint16 command, quint64 rows)
{
    writeDoneOf(w, token, status, command, rows, false);
}

namespace {

// The longest message a client is sent, in characters, as a SQL Server's messages: a longer
// one keeps its start and ends in "...". The token then always fits its 16-bit length.
constexpr qsizetype kMaxMessage = 2047;

// A text as a client can read it: a surrogate without its partner (from a name the client
// sent) becomes U+FFFD, so no message is invalid UTF-16; cut to `limit` at a whole character.
QString wellFormed(const QString& text, qsizetype limit)
{
    QString out = db::cutWhole(text, limit);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (c.isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

// A name the server sends (a procedure's, a parameter's): whole characters, no longer than a
// name may be.
void writeName(Writer& w, const QString& name) { w.bVarchar(wellFormed(name, kMaxIdentifier)); }

// An ERROR or INFO token: every message the server sends is written here. Its line number has
// four bytes, or (`narrow`, for a client older than TDS 7.2) two.
void writeMessage(Writer& w, quint8 token, int number, quint8 severity, const QString& text, const QString& procedure,
                  bool narrow = false)
{
    w.u8(token);
    const int start = w.mark();
    w.i32(number);
    w.u8(1);
    w.u8(severity);
    w.usVarchar(text.size() <= kMaxMessage ? wellFormed(text, kMaxMessage)
                                           : wellFormed(text, kMaxMessage - 3) + QStringLiteral("..."));
    w.bVarchar(QString::fromLatin1(kServerName));
    writeName(w, procedure);
    if (narrow)
        w.u16(1);
    else
        w.i32(1);
    w.patchLength(start);
}

} // namespace

void writeLoginAck(Writer& w, quint32 tdsVersion)
{
    w.u8(kLoginAck);
    const int start = w.mark();
    w.u8(1);  // T-SQL
    // The version goes back in the opposite byte order to the log-in's.
    for (int shift = 24; shift >= 0; shift -= 8) w.u8(quint8(tdsVersion >> shift));
    w.bVarchar(QStringLiteral("Plexa stand-in"));
    w.bytes(QByteArray("\x10\x00\x07\xD0", 4));  // 16.0.2000
    w.patchLength(start);
}

void writeReturnStatus(Writer& w, qint32 status)
{
    const quint32 v = quint32(status);
    const char b[5] = {char(kReturnStatus), char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    w.raw(b, 5);
}

namespace {

// What a value or a type holds, as far as converting one into the other goes: between two of
// one kind a value can only be out of the type's range.
enum class Kind { Number, Date, Text, Bytes, Other };

Kind kindOf(const TypeInfo& t)
{
    switch (t.type) {
    case IntN: case BitN: case FltN: case MoneyN: case DecimalN: case NumericN: return Kind::Number;
    case DateTimN: case DateN: case TimeN: case DateTime2N: case DateTimeOffsetN: return Kind::Date;
    case BigVarChr: case BigChar: case NVarChar: case NChar: case Text: case NText: return Kind::Text;
    case BigVarBin: case BigBinary: return Kind::Bytes;
    default: return Kind::Other;
    }
}

// A value's kind and the name of the type it is of (a decimal's exact text is a number).
Kind kindOf(const QVariant& v, QString& name)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::Short: case QMetaType::UShort: case QMetaType::UChar: case QMetaType::Bool:
        name = QStringLiteral("int");
        return Kind::Number;
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::UInt: case QMetaType::Long:
        name = QStringLiteral("bigint");
        return Kind::Number;
    case QMetaType::Double: case QMetaType::Float:
        name = QStringLiteral("float");
        return Kind::Number;
    case QMetaType::QDate: name = QStringLiteral("date"); return Kind::Date;
    case QMetaType::QTime: name = QStringLiteral("time"); return Kind::Date;
    case QMetaType::QDateTime: name = QStringLiteral("datetime"); return Kind::Date;
    case QMetaType::QByteArray: name = QStringLiteral("varbinary"); return Kind::Bytes;
    case QMetaType::QString: {
        const QString text = v.toString();
        const qsizetype dot = text.indexOf(QLatin1Char('.'));
        unsigned __int128 mag = 0;
        bool negative = false;
        if (db::parseDecimal(text, dot < 0 ? 0 : int(text.size() - dot - 1), mag, negative)) {
            name = QStringLiteral("numeric");
            return Kind::Number;
        }
        name = QStringLiteral("nvarchar");
        return Kind::Text;
    }
    default:
        if (db::isMoney(v)) {
            name = QStringLiteral("money");
            return Kind::Number;
        }
        name = QStringLiteral("sql_variant");
        return Kind::Other;
    }
}

// Why a value does not convert to a type: beyond the type's range (a date beyond a date type's
// is 242), text where bytes are declared (a server converts none implicitly), or of a kind the
// type does not take.
db::Error conversionError(const TypeInfo& t, const QVariant& value)
{
    QString valueType;
    const Kind kind = kindOf(value, valueType);
    // A date beyond the range of its own type's name was of a wider one.
    if (kind == Kind::Date && kindOf(t) == Kind::Date)
        return db::dateRangeError(valueType == typeName(t) ? QStringLiteral("datetime2") : valueType, typeName(t));
    if (kind == kindOf(t) && kind != Kind::Other) return db::overflowError(typeName(t));
    if (kind == Kind::Text && kindOf(t) == Kind::Bytes)
        return {257, QStringLiteral("Implicit conversion from data type %1 to %2 is not allowed. Use the CONVERT function to run this query.")
                         .arg(valueType, typeName(t)),
                QStringLiteral("22018"), true};
    return {206, QStringLiteral("Operand type clash: %1 is incompatible with %2").arg(valueType, typeName(t)),
            QStringLiteral("22018"), true};
}

} // namespace

bool writeReturnValue(Writer& w, quint16 ordinal, const QString& name, const TypeInfo& declared, const QVariant& value,
                      db::Error& err)
{
    TypeInfo t = nullableType(declared);
    // A decimal goes at its precision's length, whatever length the client declared.
    if (t.type == DecimalN || t.type == NumericN) t.maxLength = decimalLength(t.precision);
    QVariant v = value;
    // A text or bytes longer than the client's declared output are cut to it, as the server's
    // conversion to the parameter's type does: an n-type holds two bytes a character, a
    // varchar one (the collation's single-byte code page).
    if (!t.plp() && !v.isNull() && v.isValid()) {
        if (t.type == NVarChar || t.type == NChar)
            v = db::cutWhole(db::valueText(v), qsizetype(t.maxLength / 2));
        else if (t.type == BigVarChr || t.type == BigChar)
            v = db::cutWhole(db::valueText(v), qsizetype(t.maxLength));
        else if (v.typeId() == QMetaType::QByteArray && (t.type == BigVarBin || t.type == BigBinary))
            v = v.toByteArray().left(qsizetype(t.maxLength));
    }
    Writer out;
    if (!writeValue(out, t, v)) {
        err = conversionError(t, v);
        return false;
    }
    w.u8(kReturnValue);
    w.u16(ordinal);
    writeName(w, name);
    w.u8(0x01);    // an output parameter's value
    w.u32(0);      // user type
    w.u16(0x0001); // nullable
    writeTypeInfo(w, t);
    w.bytes(out.data());
    return true;
}

namespace {

void writeErrorOf(Writer& w, const db::Error& e, const QString& procedure, bool narrow)
{
    writeMessage(w, kError, e.number > 0 ? e.number : 50000, errorClass(e.number), e.text, procedure, narrow);
}

} // namespace

void writeError(Writer& w, const db::Error& e, const QString& procedure) { writeErrorOf(w, e, procedure, false); }

void writeLoginRefusal(Writer& w, const db::Error& e, quint32 clientVersion)
{
    const bool narrow = !servedTds(clientVersion);
    writeErrorOf(w, e, QString(), narrow);
    writeDoneOf(w, kDone, kDoneError, 0, 0, narrow);
}

void writeInfo(Writer& w, int number, const QString& text)
{
    writeMessage(w, kInfo, number, 0, text, QString());
}

void envText(Writer& w, quint8 type, const QString& now, const QString& before)
{
    w.u8(kEnvChange);
    const int start = w.mark();
    w.u8(type);
    w.bVarchar(now);
    w.bVarchar(before);
    w.patchLength(start);
}

void envBytes(Writer& w, quint8 type, const QByteArray& now, const QByteArray& before)
{
    w.u8(kEnvChange);
    const int start = w.mark();
    w.u8(type);
    w.bVarbyte(now);
    w.bVarbyte(before);
    w.patchLength(start);
}

AfterToken writeResultSet(Writer& w, const db::Recordset& rs, const std::vector<Column>* declared, quint8 doneToken,
                          const TokenWritten& tokenWritten, bool counted)
{
    const int n = int(rs.columns().size());
    std::vector<TypeInfo> types(static_cast<size_t>(n));
    w.u8(kColMetadata);
    w.u16(quint16(n));
    for (int i = 0; i < n; ++i) {
        const Column d = declared && size_t(i) < declared->size() ? (*declared)[size_t(i)] : Column{};
        types[size_t(i)] = columnType(d, rs, i);
        w.u32(0);          // user type
        w.u16(0x0001);     // nullable
        writeTypeInfo(w, types[size_t(i)]);
        w.bVarchar(rs.columns()[i]);
    }
    // Where the set ends a token: what the reply does next.
    auto tokenEnded = [&] { return tokenWritten ? tokenWritten(w) : AfterToken::GoOn; };
    // Under NOCOUNT a DONE carries no count of rows.
    const quint16 rowCount = counted ? kDoneCount : 0;
    if (const AfterToken next = tokenEnded(); next != AfterToken::GoOn) return next;
    for (size_t r = 0; r < rs.rowCount(); ++r) {
        const auto& row = rs.row(r);
        bool nulls = false;
        for (int i = 0; i < n; ++i)
            if (row[size_t(i)].isNull() || !row[size_t(i)].isValid()) nulls = true;
        // The row is written in place; a value its column cannot hold takes it back out.
        QByteArray& out = w.data();
        const qsizetype start = out.size();
        if (nulls) {
            w.u8(kNbcRow);
            const qsizetype bitmap = out.size();
            out.append((n + 7) / 8, '\0');
            char* bits = out.data() + bitmap;
            for (int i = 0; i < n; ++i)
                if (row[size_t(i)].isNull() || !row[size_t(i)].isValid()) bits[i / 8] = char(bits[i / 8] | (1 << (i % 8)));
        } else {
            w.u8(kRow);
        }
        for (int i = 0; i < n; ++i) {
            const QVariant& v = row[size_t(i)];
            if (nulls && (v.isNull() || !v.isValid())) continue;
            if (!writeValue(w, types[size_t(i)], v)) {
                // A value its column cannot hold is no row of the set: the set ends at it with
                // the conversion's error, its rows before it counted, never with the value
                // turned into another (a Null).
                out.truncate(start);
                writeError(w, conversionError(types[size_t(i)], v));
                writeDone(w, doneToken, kDoneMore | kDoneError | rowCount, 0xC1, counted ? r : 0);
                return tokenEnded();
            }
        }
        if (const AfterToken next = tokenEnded(); next != AfterToken::GoOn) return next;
    }
    writeDone(w, doneToken, kDoneMore | rowCount, 0xC1, counted ? rs.rowCount() : 0);
    return tokenEnded();
}

AfterToken writeResults(Writer& w, const std::vector<db::RecordsetPtr>& results,
                        const std::vector<std::vector<Column>>& declared, quint8 doneToken, const TokenWritten& tokenWritten,
                        bool counted)
{
    for (size_t i = 0; i < results.size(); ++i) {
        if (!results[i] || results[i]->columns().isEmpty()) continue;
        const AfterToken next =
            writeResultSet(w, *results[i], i < declared.size() ? &declared[i] : nullptr, doneToken, tokenWritten, counted);
        if (next != AfterToken::GoOn) return next;
    }
    return AfterToken::GoOn;
}

} // namespace server::tds
