// The agency tree's full reload with 10,000 agencies, the window shown (offscreen) so that
// building its rows and nodes, its layout and its painting all count, beside the bare
// `dspvev` call that fetches the same rows and builds nothing.
#include "agencies/ctaven.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "server/server.h"
#include "benchsupport.h"

#include <QApplication>
#include <QTemporaryDir>

namespace {

constexpr int kAgencies = 10000;

using benchsupport::agencyCode;

void fill(server::Server& s)
{
    s.run([](server::Call& c) {
        c.exec(QStringLiteral("DELETE FROM agencies WHERE grp = 'B01' AND codven <> 'B01'"));
        for (int i = 0; i < kAgencies; ++i)
            c.exec(QStringLiteral("INSERT INTO agencies (grp, codven, nomven, dirven, telven, staven, comtpl, comter, "
                                  "comzod, comtrz, cuptpl, cupter, cupzod, cuptrz, pretpl, pretpx, preter, preapx, prezod, "
                                  "pretrz, bcoven, bctven, pagven, limcre) VALUES ('B01', ?, ?, ?, ?, ?, 12.5, 10, 12.25, "
                                  "10, ?, ?, ?, ?, 600, 100, 70, 7, 30000, 5000, 'BANCO UNO', '0102-0000-11-0000000001', ?, ?)"),
                   {agencyCode(i), QStringLiteral("AGENCIA NUMERO %1").arg(i), QStringLiteral("CALLE %1, LOCAL %2").arg(i).arg(i % 7),
                    QStringLiteral("0212-555%1").arg(i, 4, 10, QLatin1Char('0')), i % 4, qint64(500) * 100000000,
                    qint64(1000) * 100000000, qint64(250) * 100000000, qint64(400) * 100000000,
                    QString::number(1 + i % 7), i % 3 == 0 ? qint64(-1) : qint64(i) * 100000000});
    });
}

// The rows the window asks for, fetched and stepped through; nothing is read or built.
bool bareDspvev()
{
    core::Call c(QStringLiteral("dspvev"));
    c.in(QStringLiteral("p1"), db::DataType::Char, 3, QStringLiteral("   "))
        .in(QStringLiteral("p2"), db::DataType::Char, 3, core::groupCode);
    if (!c.run()) return false;
    int rows = 0;
    while (c.next()) ++rows;
    return rows == kAgencies + 1;
}

} // namespace

int main(int argc, char** argv)
{
    benchsupport::offscreenByDefault();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    fill(benchsupport::startStandIn(dir));
    if (!benchsupport::connect(QString::fromLatin1(server::demo::kGroupCode))) return 1;
    core::groupName = QString::fromLatin1(server::demo::kGroupName);

    int rc = 0;
    {
        agencies::ctaven window;
        window.Form_Load();
        window.resize(1000, 700);
        window.show();
        QApplication::processEvents();
        // A reload as the user sees it: rows and nodes built, the tree laid out and painted.
        const auto reload = [&window] {
            window.cargar_ven();
            QApplication::processEvents();
            window.repaint();
            return window.rowCount() == kAgencies + 1;
        };
        rc = benchsupport::compare("full reload / bare dspvev", {"bare dspvev call", bareDspvev},
                                   {"tree reload, shown", reload}, 2.0);
    }
    return benchsupport::finish(rc);
}
