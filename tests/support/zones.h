#pragma once
// The machine's time zone for a while, for the tests of datetimes, which have no zone: in a
// zone with daylight saving some wall-clock times are skipped and some repeated, and a value
// must hold exactly as given at each of them.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <ctime>

namespace testenv {

// The wall-clock times the tests take: a midnight Santiago skips (its clocks go from
// 2026-09-05 23:59:59 to 2026-09-06 01:00), a time in the hour New York skips on 2026-03-08
// and one in the hour it repeats on 2026-11-01.
inline const QByteArray kSantiago = QByteArrayLiteral("America/Santiago");
inline const QByteArray kNewYork = QByteArrayLiteral("America/New_York");
inline const QDate kSkippedMidnight(2026, 9, 6);
inline const QDate kSpringForward(2026, 3, 8);
inline const QTime kSkippedTime(2, 30);
inline const QDate kFallBack(2026, 11, 1);
inline const QTime kRepeatedTime(1, 30);

// The machine's own zone named in TZ from the program's start, before any thread runs: a
// change of zone then only replaces the variable's value, which a thread reading it as it
// changes still reads whole.
inline const bool kZoneNamed = qEnvironmentVariableIsSet("TZ") || qputenv("TZ", ":/etc/localtime");

// Sets the zone while it lives: set it before the request the test makes.
class InZone {
public:
    explicit InZone(const QByteArray& zone) : before_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~InZone()
    {
        qputenv("TZ", before_);
        tzset();
    }
    InZone(const InZone&) = delete;
    InZone& operator=(const InZone&) = delete;

private:
    const QByteArray before_;
};

// What the machine's zone does to a wall-clock time: skips it (no local time reads so), repeats
// it (an hour before or after it, the local clock reads the same), or neither. A test checks this first,
// so that it never passes in a zone that has no daylight saving to prove anything against.
enum class Shift { Skipped, Repeated, None };
inline Shift shiftOf(const QDate& day, const QTime& time)
{
    const QDateTime local(day, time);
    if (!local.isValid()) return Shift::Skipped;
    return local.addSecs(3600).time() == time || local.addSecs(-3600).time() == time ? Shift::Repeated : Shift::None;
}

// The three wall-clock times above, each with the zone that skips or repeats it: a row each of
// the tests that send a datetime and read it back.
struct ZoneTime {
    const char* name;
    QByteArray zone;
    QDate day;
    QTime time;
    Shift shift;
};
inline const ZoneTime kZoneTimes[] = {
    {"the midnight Santiago skips", kSantiago, kSkippedMidnight, QTime(0, 0), Shift::Skipped},
    {"a time in the hour New York skips", kNewYork, kSpringForward, kSkippedTime, Shift::Skipped},
    {"a time in the hour New York repeats", kNewYork, kFallBack, kRepeatedTime, Shift::Repeated}};

} // namespace testenv
