#pragma once
// Value types of the data path: ADO-like parameters, errors and connection properties.

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <vector>

namespace db {

// ADO's data type constants, as the stored-procedure contracts name them.
enum class DataType {
    TinyInt = 16,
    Integer = 3,
    BigInt = 20,
    Single = 4,
    Double = 5,
    Date = 7,
    Char = 129,
    VarChar = 200,
};

enum class Direction {
    Input = 1,
    Output = 2,
    InputOutput = 3,
    ReturnValue = 4,
};

enum class CommandType {
    Text = 1,
    StoredProcedure = 4,
};

enum class ObjectState {
    Closed = 0,
    Open = 1,
};

bool isText(DataType t);
bool isInteger(DataType t);
bool isReal(DataType t);
QString typeName(DataType t);

struct Parameter {
    QString name;
    DataType type = DataType::Integer;
    Direction direction = Direction::Input;
    int size = 0;      // declared size of a text parameter; 0 for the rest
    QVariant value;    // null until set; outputs and the return value are filled by the execution
};
using ParameterList = std::vector<Parameter>;

// A failure recorded by an operation. `reachedServer` tells whether the request was
// delivered (and may have been carried out) before the failure.
struct Error {
    int number = 0;
    QString text;
    QString sqlState;
    bool reachedServer = false;

    bool isSet() const { return number != 0 || !text.isEmpty(); }
    void clear() { *this = Error(); }
};

// A request refused because another of its connection is still under way: nothing was sent,
// and the connection is as it was.
Error busyError();
bool isBusyRefusal(const Error& err);
// A request cancelled by its caller (SQLSTATE HY008), sent or not.
bool isCancelled(const Error& err);
Error cancelledError(bool reachedServer);
// A cancelled request given up: the server answered not even the cancel within a moment, and
// the request's link was closed under it. Whether it was carried out is not known.
Error givenUpError();
bool isGivenUp(const Error& err);

// The provider properties a connection is configured with before it opens.
struct ConnectionProperties {
    QString provider;            // "sqloledb": the platform's provider for the operator's server
    QString server;              // server part of "Data Source"
    QString port;                // port part of "Data Source"
    QString userId;
    QString password;
    QString initialCatalog;
    QString workstationId;
    QString applicationName;
    int connectionTimeout = 15;  // seconds
    int commandTimeout = 30;     // seconds, 0 = no limit
    // ODBC only: the driver (empty means FreeTDS for SQL Server) and the TLS mode.
    QString driver;
    QString encryption = QStringLiteral("require");
    // The CA file the server's certificate must chain to; empty: the system's CA store.
    QString caFile;
};

// The first `size` UTF-16 units of `text`, or one fewer where the cut would split a surrogate
// pair: a text cut to a size keeps whole characters, never half of one.
QString cutWhole(const QString& text, qsizetype size);

// An amount of a server's money type, in ten-thousandths of a unit, as a client sends one.
struct Money {
    qint64 units = 0;
};
bool isMoney(const QVariant& v);
// A number's exact text: a money's at its four places, anything else's own.
QString numberText(const QVariant& v);

// Exact decimal text of a 128-bit magnitude at a scale ("-12.50"), and back: digits beyond the
// scale are rounded half away from zero; false for anything but a decimal number of at most
// 38 digits.
QString decimalText(unsigned __int128 magnitude, bool negative, int scale);
bool parseDecimal(const QString& text, int scale, unsigned __int128& magnitude, bool& negative);

// A number as a server converts it into an integer type: an integer as it is, a float or a
// decimal (its exact text, of any scale) toward zero, a money rounded half away from zero.
// False when it is not a number or not within 64 bits.
bool toInteger(const QVariant& in, qint64& out);

// The refusal of a value beyond the range of the type it is converted into (8115): no value
// outside its type is stored or returned.
Error overflowError(const QString& typeName);
// The refusals of a value converted into a date type: a text that reads as no date (241), a
// date outside the type's range (242; `from` and `to` name the two types).
Error unreadableDateError();
Error dateRangeError(const QString& from, const QString& to = QStringLiteral("datetime"));

// A date and a time of day without a zone, as every datetime of the data path is. It is carried
// as a QDateTime of Qt::UTC only because UTC holds every wall-clock time (no daylight saving
// moves or refuses one): the value is not a moment in UTC. So:
// - read it with date() and time() (a QDateTime's own date() and time() are taken as given,
//   whatever its zone), and compare two by their dates and times, or as two such values;
// - never compare one with a local QDateTime (QDateTime::currentDateTime(), QDateTime(day,
//   time)): ==, <, secsTo() and toSecsSinceEpoch() compare instants, and the same wall-clock
//   time differs by the machine zone's offset; make the local one such a value first;
// - never write one with QVariant::toString() or toString(Qt::ISODate), which add a "Z"; and
//   never read one from text with QDateTime::fromString() or QVariant::toDateTime(), which
//   take the machine's zone (a date alone its start of day, which some zones skip):
//   dateTimeText writes such a value and dateTimeFromText reads it back.
QDateTime dateTimeValue(const QDate& day, const QTime& time = QTime(0, 0));
QDateTime dateTimeValue(const QDateTime& any);
// Such a value as text, "yyyy-MM-ddThh:mm:ss", with no zone after it.
QString dateTimeText(const QDateTime& value);
// A value as a text parameter or column holds it: a date as "yyyy-MM-dd", a datetime by
// dateTimeText, anything else as QVariant writes it.
QString valueText(const QVariant& value);
// A text of a date and time read as such a value: dateTimeText's form, or any form toDateTime
// reads (a date alone is its midnight); invalid for any other text. Neither rounded nor bounded
// to a datetime's range: toDateTime does that.
QDateTime dateTimeFromText(const QString& text);
// The days a datetime holds, the one bound of both paths and of the windows' date boxes.
inline const QDate kFirstDateTimeDay{1753, 1, 1};
inline const QDate kLastDateTimeDay{9999, 12, 31};
inline bool isDateTimeDay(const QDate& day) { return day >= kFirstDateTimeDay && day <= kLastDateTimeDay; }

// A value as a datetime holds it, by the one rule of both the stand-in's paths: a date, a date
// and time, a time alone (of 1900-01-01), or a text of the forms a server reads under its
// default settings (YYYYMMDD or YYYY-MM-DD, either with " hh:mm[:ss[.fff]]", and
// YYYY-MM-DDThh:mm:ss[.fff]); rounded to the datetime's 1/300 s, so the last 1.5 ms of a day
// are the next day's start; within 1753-01-01 to 9999-12-31. False with `err` (241, 242) set.
bool toDateTime(const QVariant& in, QDateTime& out, Error& err, const QString& from = QStringLiteral("varchar"));

// Converts a value to what a parameter of the given type holds, within the type's range; text
// is cut to `size`. Returns false with `err` set to the server's refusal (8115 for a number,
// 241 or 242 for a date) when the value cannot be represented; `from` names a text's type.
bool coerceValue(DataType type, int size, const QVariant& in, QVariant& out, Error& err,
                 DataType from = DataType::VarChar);

} // namespace db

Q_DECLARE_METATYPE(db::Money)
