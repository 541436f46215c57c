#pragma once
// The requests the wire fuzzing starts from, and the edits it makes to them: the decoder is
// given them alone, the front over a link.

#include "server/tds/wire.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QString>

namespace testenv {

// Every type the decoder reads, each with a value (its type description, then the value).
inline QList<QByteArray> typedValues()
{
    auto hex = [](const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); };
    return {
        hex("26 04 04 2A000000"),                                      // IntN 42
        hex("26 08 08 FFFFFFFFFFFFFFFF"),                              // IntN -1
        hex("68 01 01 01"),                                            // BitN
        hex("6D 08 08 000000000000F83F"),                              // FltN 1.5
        hex("6E 08 08 00000000 10270000"),                             // MoneyN 1
        hex("6A 11 12 02 11 01 39300000 00000000 00000000 00000000"),  // DecimalN(18,2) 123.45
        hex("28 03 0A460B"),                                           // DateN
        hex("29 07 05 0010A5D4E8"),                                    // TimeN(7)
        hex("2A 07 08 0010A5D4E8 0A460B"),                             // DateTime2N(7)
        hex("2B 07 0A 0010A5D4E8 0A460B 0000"),                        // DateTimeOffsetN(7)
        hex("6F 08 08 00000000 00000000"),                             // DateTimN
        hex("24 10 10 00112233445566778899AABBCCDDEEFF"),              // Guid
        hex("E7 6400 0904D00034 0400 41004200"),                       // NVarChar 'AB'
        hex("A7 3200 0904D00034 0300 414243"),                         // BigVarChr 'ABC'
        hex("A5 1000 0200 0102"),                                      // BigVarBin
        hex("E7 FFFF 0904D00034 0400000000000000 04000000 41004200 00000000"),  // NVarChar(max) PLP
        hex("23 10000000 0904D00034 03000000 414243"),                 // Text
        hex("38 07000000"),                                            // Int4
        hex("1F"),                                                     // Null
    };
}

// A parameter as a driver sends it: its name, status, type description and value.
inline QByteArray typedParameter(const QString& name, const QByteArray& typeAndValue)
{
    server::tds::Writer w;
    w.bVarchar(name);
    w.u8(0);
    w.bytes(typeAndValue);
    return w.data();
}

// One to four parameters of the types above, chosen at random.
inline QByteArray randomParameters(QRandomGenerator& random, const QList<QByteArray>& values)
{
    QByteArray params;
    const int count = 1 + int(random.bounded(4));
    for (int i = 0; i < count; ++i)
        params += typedParameter(QStringLiteral("@p%1").arg(i), values[int(random.bounded(values.size()))]);
    return params;
}

// The message edited in one to four places.
inline void mutate(QByteArray& m, QRandomGenerator& random)
{
    const int edits = 1 + int(random.bounded(4));
    for (int e = 0; e < edits && !m.isEmpty(); ++e) {
        const int at = int(random.bounded(m.size()));
        switch (random.bounded(5)) {
        case 0: m[at] = char(random.bounded(256)); break;                       // a byte changed
        case 1: m[at] = char(quint8(m[at]) ^ (1 << random.bounded(8))); break;  // a bit flipped
        case 2: m.truncate(at); break;                                          // cut short
        case 3: m.insert(at, char(random.bounded(256))); break;                 // a byte more
        default: m[at] = random.bounded(2) ? '\xFF' : '\0'; break;              // a length at its extremes
        }
    }
}

} // namespace testenv
