#pragma once
// The pieces of the TDS 7.4 wire format the front speaks: little-endian readers and
// writers, the type descriptions of parameters and columns, and their values.

#include "platform/db/types.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <stdexcept>
#include <vector>

namespace server::tds {

// A request the front cannot read: the link is closed, as a server does with garbage.
struct ProtocolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Reader {
public:
    explicit Reader(const QByteArray& data, int pos = 0) : data_(data), pos_(pos) {}

    quint8 u8();
    quint16 u16();
    quint32 u32();
    quint64 u64();
    qint32 i32() { return qint32(u32()); }
    QByteArray bytes(int n);
    QString ucs2(int chars);              // UTF-16LE text of n characters
    QString bVarchar() { return ucs2(u8()); }
    QString usVarchar() { return ucs2(u16()); }
    void skip(int n);

    int pos() const { return pos_; }
    void seek(int pos);
    bool atEnd() const { return pos_ >= data_.size(); }
    int remaining() const { return qMax(0, int(data_.size()) - pos_); }

private:
    const QByteArray& data_;
    int pos_;
};

class Writer {
public:
    void u8(quint8 v) { out_.append(char(v)); }
    void u16(quint16 v);
    void u32(quint32 v);
    void u64(quint64 v);
    void i32(qint32 v) { u32(quint32(v)); }
    void bytes(const QByteArray& b) { out_.append(b); }
    void raw(const char* p, int n);
    void ucs2(const QString& s);          // UTF-16LE, no length
    // A text after its count of characters (one byte, or two), cut at a whole character to
    // what the count can say.
    void bVarchar(const QString& s);
    void usVarchar(const QString& s);
    void bVarbyte(const QByteArray& b);   // one-byte count, then the bytes, at most 255
    // Writes a two-byte length at `at` covering everything written after it.
    int mark() { u16(0); return int(out_.size()); }
    void patchLength(int start);

    QByteArray& data() { return out_; }
    const QByteArray& data() const { return out_; }
    int size() const { return int(out_.size()); }

private:
    void littleEndian(quint64 v, int n);  // the low n bytes of v, least significant first
    QByteArray out_;
};

// Type bytes of TDS 7.4 (those the front reads or writes).
enum Type : quint8 {
    NullType = 0x1F,
    Int1 = 0x30, Bit = 0x32, Int2 = 0x34, Int4 = 0x38, DateTim4 = 0x3A, Flt4 = 0x3B, Money = 0x3C,
    DateTime = 0x3D, Flt8 = 0x3E, Money4 = 0x7A, Int8 = 0x7F,
    Guid = 0x24, IntN = 0x26, DateN = 0x28, TimeN = 0x29, DateTime2N = 0x2A, DateTimeOffsetN = 0x2B,
    BitN = 0x68, DecimalN = 0x6A, NumericN = 0x6C, FltN = 0x6D, MoneyN = 0x6E, DateTimN = 0x6F,
    Image = 0x22, Text = 0x23, NText = 0x63,
    BigVarBin = 0xA5, BigVarChr = 0xA7, BigBinary = 0xAD, BigChar = 0xAF, NVarChar = 0xE7, NChar = 0xEF,
};

struct TypeInfo {
    quint8 type = NVarChar;
    quint32 maxLength = 0;      // bytes; 0xFFFF for the (max) types
    quint8 precision = 0;
    quint8 scale = 0;
    bool plp() const { return maxLength == 0xFFFF && (type == NVarChar || type == BigVarChr || type == BigVarBin); }
};

// The server's collation: Latin1_General, case-insensitive, code page 1252.
QByteArray collation();

// The bytes of a varchar, char or text value in the collation's code page, and back. A
// character the code page lacks becomes '?' (each half of a surrogate pair one '?'); the five
// bytes it leaves undefined stand for the C1 controls of the same values, both ways.
QByteArray toCodePage(const QString& text);
QString fromCodePage(const QByteArray& bytes);

// Why a client's UTF-16 text cannot be taken as sent: a stray byte would be dropped and a
// lone surrogate stored altered, so either refuses what holds it.
enum class TextFault { None, OddLength, LoneSurrogate };
// Decodes UTF-16LE bytes into `text` (all whole characters of them) and says what is wrong.
TextFault readUtf16(const QByteArray& bytes, QString& text);
// The fault in words, for the message that refuses the text ("it holds a lone surrogate").
QString describe(TextFault fault);

TypeInfo readTypeInfo(Reader& r);
void writeTypeInfo(Writer& w, const TypeInfo& t);
// A value of the described type; Null as an invalid QVariant. Whole decimals read as
// integers, decimals with a scale as their exact text. A Unicode text's fault, if any, is
// told in `fault`. A date or time outside its type's form (a time of 24:00 or more, a day
// beyond the type's last) reads as Null with `notInstance` set, or, where that is not asked,
// is a ProtocolError.
QVariant readValue(Reader& r, const TypeInfo& t, TextFault* fault = nullptr, bool* notInstance = nullptr);
// A money parameter's value as a call takes it, from the exact text readValue gives a money
// ("12.5000"): a db::Money, which an integer takes rounded where a decimal's text goes toward
// zero; the text itself when it reads as no amount within 64 bits.
QVariant moneyValue(const QString& exactText);
// The name a server gives a type in its messages ("int", "datetime2").
QString typeName(const TypeInfo& t);
// Writes `v` converted to the described type; false when it does not fit the type.
bool writeValue(Writer& w, const TypeInfo& t, const QVariant& v);

// Skips a request's ALL_HEADERS (a total length that counts itself, then the headers).
void skipHeaders(Reader& r);

// A procedure call as the client sent it: by name, or (a system procedure) by number.
struct RpcParameter {
    QString name;
    quint8 status = 0;  // 0x01: an output parameter
    TypeInfo type;
    QVariant value;
    TextFault fault = TextFault::None;  // a text value that cannot be taken as sent
    bool notInstance = false;           // a value outside its type's form
};
struct RpcRequest {
    QString name;
    bool byNumber = false;  // a system procedure: its number, no name
    quint16 procedureId = 0;
    bool noExec = false;  // the client asked that it not run (0xFE after it)
    std::vector<RpcParameter> parameters;
};
// The TDS versions a log-in names (as LOGIN7 carries them): the oldest the front serves and the
// newest it speaks.
constexpr quint32 kTds72 = 0x72090002, kTds74 = 0x74000004;
// A log-in of TDS 7.0 or 7.1. Their requests and replies are not 7.2's (no ALL_HEADERS before
// a request, 4-byte row counts, other RPC separators and types): the front refuses them.
constexpr bool beforeTds72(quint32 version) { return (version >> 24) == 0x70 || (version >> 24) == 0x71; }
// A log-in the front serves: 7.2, 7.3 or 7.4, or a newer version, which it answers as 7.4 (a
// newer client speaks it too): 7.5 and up as 7.x versions are named, or 8.0, which a log-in
// names 0x08000000. Any other (7.0, 7.1, or a number that names no TDS the front knows, all
// below 7.2's as the numbers go) is refused.
constexpr bool servedTds(quint32 version)
{
    const quint32 major = version >> 24;
    return major >= 0x72 || major == 0x08;
}
// The version a served log-in is answered in, which its link then speaks: one this server
// speaks, of the client's family, never a number the client made up. 7.2 as 7.2; 7.3 as the
// 7.3B the client names, else as 7.3A; 7.4 and newer as 7.4.
constexpr quint32 kTds73A = 0x730A0003, kTds73B = 0x730B0003;
constexpr quint32 answeredTds(quint32 version)
{
    switch (version >> 24) {
    case 0x72: return kTds72;
    case 0x73: return version == kTds73B ? kTds73B : kTds73A;
    default: return kTds74;
    }
}
// Reads every request of an RPC message, in order: a message may batch several, each after a
// separator byte, 0xFF or 0xFE, and may end with one. Each is also the length of a parameter's
// name (of 255 or 254 characters) where a parameter may begin: it is read as that where the
// rest of the message does not read as requests after it. `bytesRead`, if given, tells how
// many bytes the reading took in all, the ones read again included. They go into `out`,
// emptied first: the room its requests took is used again.
void readRpc(const QByteArray& payload, std::vector<RpcRequest>& out, int* bytesRead = nullptr);

// The nullable form of a type, in which a value and a Null can both be written (a client's
// fixed-length type of an output parameter comes back in it).
TypeInfo nullableType(const TypeInfo& t);

// The data type a procedure sees for a parameter of this wire type, with its size.
db::DataType dataTypeOf(const TypeInfo& t, int& size);

// The length of a decimal of this precision as a server writes it, its sign byte included:
// 5, 9, 13 or 17 bytes.
quint8 decimalLength(int precision);
// Whether a decimal type's declared length holds every value of its precision: a client may
// declare the fewest bytes that do (FreeTDS does) or more, never fewer.
bool decimalLengthHolds(const TypeInfo& t);

} // namespace server::tds
