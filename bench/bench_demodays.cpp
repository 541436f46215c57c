// The demo's sales day of the work date as the stand-in writes it on its first start (drawn,
// then written in steps of a quarter second with their hourly sums), against a bare insert of
// the same tickets and plays into the same tables and indexes in one transaction, with the
// hourly sums added once by a grouped insert. Each run starts from a copy of one demo
// database whose day before is already recorded, so that the work date alone is written.
// Then, for information, the time from the start of a fresh demo database's writer to its
// work date written whole.
#include "benchsupport.h"
#include "server/operations.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <chrono>
#include <map>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

const QString kGroup = QString::fromLatin1(server::demo::kGroupCode);

struct Ticket {
    QVariantList values;              // grp, fecha, numtik, codven, hormov, caja, anulado, premio, pagado, horpre, horpag
    std::vector<QVariantList> plays;  // codlot, game, numero, monto (the rest is the ticket's)
};

class Bench {
public:
    explicit Bench(const QTemporaryDir& dir) : dir_(dir) {}

    // The demo database without sales days, its day before recorded with none: its writer
    // then makes the work date's day alone.
    bool makeTemplate()
    {
        server::sales::setDemoDays(true, server::sales::kDemoPlays);
        server::Server& s = server::Server::open(path());
        s.run([this](server::Call& c) {
            day_ = server::sales::workDate(c, kGroup);
            c.exec(QStringLiteral("INSERT INTO sales_days (grp, fecha) VALUES (?, ?)"),
                   {kGroup, day_.addDays(-1).toString(QStringLiteral("yyyy-MM-dd"))});
        });
        server::Server::shutdown();
        QFile::remove(templatePath());
        return QFile::copy(path(), templatePath());
    }

    // A fresh copy of the template, served by the stand-in.
    server::Server& fresh()
    {
        server::Server::shutdown();
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) QFile::remove(path() + suffix);
        QFile::copy(templatePath(), path());
        return server::Server::open(path());
    }

    // The demo's writer makes the day; false unless all its plays are there.
    bool demoDay()
    {
        server::Server& s = *server::Server::current();
        if (!server::sales::startDemoDays(s, kGroup)) return false;
        s.awaitBackground();
        return playsOfTheDay(s) == server::sales::kDemoPlays;
    }

    // The rows the demo wrote, kept for the bare insert.
    void keepRows()
    {
        rows_.clear();
        server::Server::current()->run([this](server::Call& c) {
            const QString fecha = day_.toString(QStringLiteral("yyyy-MM-dd"));
            QSqlQuery t = c.exec(QStringLiteral("SELECT id, grp, fecha, numtik, codven, hormov, caja, anulado, premio, pagado, "
                                                "horpre, horpag FROM tickets WHERE grp = ? AND fecha = ? ORDER BY id"),
                                 {kGroup, fecha});
            std::map<qint64, size_t> at;
            while (t.next()) {
                Ticket ticket;
                for (int i = 1; i <= 11; ++i) ticket.values << t.value(i);
                at[t.value(0).toLongLong()] = rows_.size();
                rows_.push_back(std::move(ticket));
            }
            QSqlQuery p = c.exec(QStringLiteral("SELECT ticket, codlot, game, numero, monto FROM plays WHERE grp = ? AND fecha = ? "
                                                "ORDER BY id"),
                                 {kGroup, fecha});
            while (p.next())
                rows_[at.at(p.value(0).toLongLong())].plays.push_back({p.value(1), p.value(2), p.value(3), p.value(4)});
        });
    }

    // The same rows inserted bare, in one transaction, with the hourly sums added once by a
    // grouped insert; false unless all the plays are there.
    bool bareDay()
    {
        server::Server& s = *server::Server::current();
        bool ok = true;
        s.run([this, &ok](server::Call& c) {
            c.beginAtomic();
            QSqlQuery ticket(c.db());
            ticket.prepare(QStringLiteral("INSERT INTO tickets (grp, fecha, numtik, codven, hormov, caja, anulado, premio, pagado, "
                                          "horpre, horpag) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            QSqlQuery play(c.db());
            play.prepare(QStringLiteral("INSERT INTO plays (ticket, grp, fecha, hormov, codven, codlot, game, numero, monto) "
                                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            for (const Ticket& t : rows_) {
                for (int i = 0; i < t.values.size(); ++i) ticket.bindValue(i, t.values[i]);
                ok = ok && ticket.exec();
                const QVariant id = ticket.lastInsertId();
                for (const QVariantList& p : t.plays) {
                    const QVariantList values = {id, t.values[0], t.values[1], t.values[4], t.values[3], p[0], p[1], p[2], p[3]};
                    for (int i = 0; i < values.size(); ++i) play.bindValue(i, values[i]);
                    ok = ok && play.exec();
                }
            }
            c.exec(QStringLiteral("INSERT INTO play_hours SELECT p.grp, p.fecha, substr(p.hormov, 1, 2), p.codlot, p.game, p.codven, "
                                  "SUM(p.monto), COUNT(*) FROM plays p JOIN tickets t ON t.id = p.ticket WHERE p.grp = ? "
                                  "AND p.fecha = ? AND t.anulado = 0 GROUP BY 1, 2, 3, 4, 5, 6"),
                   {kGroup, day_.toString(QStringLiteral("yyyy-MM-dd"))});
        });
        return ok && playsOfTheDay(s) == server::sales::kDemoPlays;
    }

    // A bare side's copy: the same tables and indexes, without the hourly sums' triggers.
    void withoutTriggers()
    {
        server::Server& s = fresh();
        s.run([](server::Call& c) {
            for (const char* trigger : {"play_hours_add", "play_hours_drop", "play_hours_change", "ticket_hours_drop",
                                        "ticket_hours_change"})
                c.exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + QLatin1String(trigger));
        });
    }

    // The hourly sums of the day equal to a count of its plays; false (with a line) otherwise.
    bool sumsHold()
    {
        QString kept, counted;
        server::Server::current()->run([&](server::Call& c) {
            const QVariantList day = {kGroup, day_.toString(QStringLiteral("yyyy-MM-dd"))};
            QSqlQuery a = c.exec(QStringLiteral("SELECT SUM(plays) || '|' || SUM(monto) FROM play_hours WHERE grp = ? AND fecha = ?"),
                                 day);
            if (a.next()) kept = a.value(0).toString();
            QSqlQuery b = c.exec(QStringLiteral("SELECT COUNT(*) || '|' || SUM(p.monto) FROM plays p JOIN tickets t ON t.id = p.ticket "
                                                "WHERE p.grp = ? AND p.fecha = ? AND t.anulado = 0"),
                                 day);
            if (b.next()) counted = b.value(0).toString();
        });
        if (kept == counted && !kept.isEmpty()) return true;
        std::fprintf(stderr, "the hourly sums %s are not the plays' %s\n", qPrintable(kept), qPrintable(counted));
        return false;
    }

    // From the start of the writer of a fresh demo database (both days to make) to its work
    // date written whole, in milliseconds; negative when the writer ended without it.
    double untilTheWorkDate()
    {
        server::Server::shutdown();
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) QFile::remove(path() + suffix);
        server::Server& s = server::Server::open(path());
        const QString whole = QStringLiteral("SELECT COUNT(*) FROM sales_days WHERE grp = ? AND fecha = ? AND written IS NULL");
        const QVariantList day = {kGroup, day_.toString(QStringLiteral("yyyy-MM-dd"))};
        QSqlDatabase watcher = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench watcher"));
        watcher.setDatabaseName(path());
        double ms = -1;
        if (watcher.open()) {
            const auto start = std::chrono::steady_clock::now();
            server::sales::startDemoDays(s, kGroup);
            QSqlQuery q(watcher);
            q.prepare(whole);
            for (;;) {
                q.addBindValue(day[0]);
                q.addBindValue(day[1]);
                const bool written = q.exec() && q.next() && q.value(0).toInt() == 1;
                q.finish();
                if (written) {
                    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                    break;
                }
                if (!s.backgroundRunning()) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            watcher.close();
        }
        watcher = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("bench watcher"));
        s.awaitBackground();
        return ms;
    }

private:
    QString path() const { return dir_.path() + QStringLiteral("/bench.db"); }
    QString templatePath() const { return dir_.path() + QStringLiteral("/template.db"); }
    int playsOfTheDay(server::Server& s)
    {
        int n = 0;
        s.run([&](server::Call& c) {
            QSqlQuery q = c.exec(QStringLiteral("SELECT COUNT(*) FROM plays WHERE grp = ? AND fecha = ?"),
                                 {kGroup, day_.toString(QStringLiteral("yyyy-MM-dd"))});
            n = q.next() ? q.value(0).toInt() : 0;
        });
        return n;
    }

    const QTemporaryDir& dir_;
    QDate day_;
    std::vector<Ticket> rows_;
};

} // namespace

int main(int argc, char** argv)
{
    benchsupport::offscreenByDefault();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    Bench bench(dir);
    if (!bench.makeTemplate()) {
        std::fprintf(stderr, "the demo database could not be made\n");
        return 1;
    }
    bench.fresh();
    if (!bench.demoDay() || !bench.sumsHold()) {
        std::fprintf(stderr, "the demo's writer did not make the work date's day\n");
        return benchsupport::finish(1);
    }
    bench.keepRows();
    bench.withoutTriggers();
    if (!bench.bareDay() || !bench.sumsHold()) {
        std::fprintf(stderr, "the bare insert did not write the day\n");
        return benchsupport::finish(1);
    }
    benchsupport::Options options;
    options.samples = 5;
    options.sampleSeconds = 0;  // one day a sample
    int rc = benchsupport::compare("demo day written / bare insert with one grouped sum",
                                   {"bare insert, sums grouped once", [&bench] { return bench.bareDay(); },
                                    [&bench] { bench.withoutTriggers(); }},
                                   {"the demo's writer, work date", [&bench] { return bench.demoDay(); },
                                    [&bench] { bench.fresh(); }},
                                   1.5, options);
    if (rc == 0 && !bench.sumsHold()) rc = 1;
    if (rc == 0) {
        const double ms = bench.untilTheWorkDate();
        if (ms < 0) {
            std::fprintf(stderr, "the writer ended before the work date was whole\n");
            rc = 1;
        } else {
            std::printf("fresh demo database: its work date written %.0f ms after its writer started (for information)\n", ms);
        }
    }
    return benchsupport::finish(rc);
}
