#pragma once
// The messages and tokens of the front's replies: the types of the messages, and writers of
// the tokens a reply is made of (errors, notices, environment changes, DONE, result sets).

#include "server/server.h"
#include "server/tds/wire.h"

#include <functional>
#include <vector>

namespace server::tds {

// Packet types.
constexpr quint8 kSqlBatch = 1, kRpc = 3, kReply = 4, kAttention = 6, kTransaction = 14, kLogin7 = 16,
                 kPrelogin = 18;
// Tokens.
constexpr quint8 kColMetadata = 0x81, kRow = 0xD1, kNbcRow = 0xD2, kReturnStatus = 0x79, kReturnValue = 0xAC,
                 kError = 0xAA, kInfo = 0xAB, kLoginAck = 0xAD, kEnvChange = 0xE3, kDone = 0xFD, kDoneProc = 0xFE,
                 kDoneInProc = 0xFF;
// DONE status bits.
constexpr quint16 kDoneMore = 0x01, kDoneError = 0x02, kDoneCount = 0x10, kDoneAttn = 0x20;

void writeDone(Writer& w, quint8 token, quint16 status, quint16 command, quint64 rows);
// The bytes of a DONE as writeDone writes it: its token, status, command and row count.
constexpr int kDoneBytes = 13;
// The LOGINACK of a log-in, naming the TDS version the link speaks.
void writeLoginAck(Writer& w, quint32 tdsVersion);
// A procedure's return status.
void writeReturnStatus(Writer& w, qint32 status);
// An output parameter's value, in the nullable form of the type the client declared it with
// (`ordinal`: its place among the call's parameters). A text longer than the declared size is
// cut to it at a whole character, bytes to its bytes; a number converts to any number type; a
// decimal goes at its precision's length. False, with nothing written, when the type cannot
// hold the value: `err` is 8115 for one beyond its range, 257 for text declared as bytes, 206
// for one of a kind it does not take.
bool writeReturnValue(Writer& w, quint16 ordinal, const QString& name, const TypeInfo& declared, const QVariant& value,
                      db::Error& err);
// An ERROR token of the server's (`procedure`: the procedure that raised it, if any).
void writeError(Writer& w, const db::Error& e, const QString& procedure = QString());
// A log-in refused: its ERROR, then a DONE that tells the error, in the format of the TDS
// version the client's LOGIN7 named: a version the front does not serve is below 7.2, and
// every TDS before 7.2 writes a message's line number in two bytes and a DONE's row count in
// four.
void writeLoginRefusal(Writer& w, const db::Error& e, quint32 clientVersion);
void writeInfo(Writer& w, int number, const QString& text);
// An ENVCHANGE of a text value (the database, the language, the packet size).
void envText(Writer& w, quint8 type, const QString& now, const QString& before);
// An ENVCHANGE of a binary value (the collation, a transaction's descriptor).
void envBytes(Writer& w, quint8 type, const QByteArray& now, const QByteArray& before);

// What a reply does where a result set ends a token (after its columns, each of its rows,
// and its DONE): goes on; ends there, its client having cancelled it (the rows left are not
// written); or fails, its link closed.
enum class AfterToken { GoOn, Stop, Fail };
using TokenWritten = std::function<AfterToken(Writer&)>;

// COLMETADATA, the rows and the DONEINPROC (or DONE) of one result set, which tells its count
// of rows unless the session set NOCOUNT (`counted` false). A value its column's type cannot
// hold ends the set with the conversion's error (8115, 206, 257) and a DONE that tells it, the
// rows before it sent. GoOn once it has ended, else what `tokenWritten` said.
AfterToken writeResultSet(Writer& w, const db::Recordset& rs, const std::vector<Column>* declared, quint8 doneToken,
                          const TokenWritten& tokenWritten = {}, bool counted = true);
// Every result set that has columns, each with its declared columns where known.
AfterToken writeResults(Writer& w, const std::vector<db::RecordsetPtr>& results,
                        const std::vector<std::vector<Column>>& declared, quint8 doneToken, const TokenWritten& tokenWritten,
                        bool counted = true);

} // namespace server::tds
