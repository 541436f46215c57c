// The sales monitor's displays and option rules as pure functions: full expected lines.
#include "core/globals.h"
#include "core/signos.h"
#include "operations/monitorlines.h"

#include <QtTest>

using namespace operations;

Q_DECLARE_METATYPE(std::vector<operations::MonitorTicketRow>)
Q_DECLARE_METATYPE(std::vector<operations::MonitorLotteryRow>)
Q_DECLARE_METATYPE(operations::LotteryRecord)

namespace {

QString sp(int n) { return QString(n, QLatin1Char(' ')); }
QString dash(int n) { return QString(n, QLatin1Char('-')); }
qint64 cents(qint64 c) { return c * 1000000; }  // hundredths of a unit in stored units

QStringList lines(const core::ReportBuffer& b) { return b.allLines(); }

LotteryRecord lottery(std::initializer_list<int> flags)
{
    LotteryRecord l;
    l.codlot = QStringLiteral("001");
    const int* f = flags.begin();
    l.statpl = qint16(f[0]);
    l.stater = qint16(f[1]);
    l.stazod = qint16(f[2]);
    l.statrz = qint16(f[3]);
    l.stadbl = qint16(f[4]);
    l.stamor = qint16(f[5]);
    l.codsit = qint16(f[6]);
    return l;
}

const QString kTicketHeading = QStringLiteral("Agencia                               Ticket      Hora           Monto");

} // namespace

class TestMonitorLines : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { core::cargar_signos(); }
    void init()
    {
        core::resetGlobals();
        core::clearSymbols();
    }

    // ------------------------------------------------------------ options

    void options_data()
    {
        QTest::addColumn<LotteryRecord>("l");
        QTest::addColumn<QList<int>>("enabled");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("length");
        //                          tpl ter zod trz dbl mor codsit
        QTest::newRow("only triple") << lottery({1, 0, 0, 0, 0, 0, 0}) << QList<int>{0} << 0 << 3;
        QTest::newRow("codsit with terminal: tripleta instead")
            << lottery({0, 1, 0, 0, 0, 0, 1}) << QList<int>{6} << 6 << 2;
        QTest::newRow("codsit, only zodiacal flags: no tripleta default")
            << lottery({0, 0, 1, 1, 0, 0, 2}) << QList<int>{3, 4, 6} << 3 << 3;
        QTest::newRow("only terminal zodiacal") << lottery({0, 0, 0, 1, 0, 0, 0}) << QList<int>{4} << 4 << 2;
        QTest::newRow("only triple zodiacal") << lottery({0, 0, 1, 0, 0, 0, 0}) << QList<int>{3} << 3 << 3;
        QTest::newRow("doblete") << lottery({0, 0, 0, 0, 1, 1, 0}) << QList<int>{5, 6} << 5 << 4;
        QTest::newRow("all games") << lottery({1, 1, 1, 1, 1, 1, 0}) << QList<int>{0, 1, 3, 4, 5, 6} << 0 << 3;
        QTest::newRow("a flag of 2 counts as not set") << lottery({2, 0, 0, 0, 0, 0, 0}) << QList<int>{} << -1 << 8;
    }
    void options()
    {
        QFETCH(LotteryRecord, l);
        QFETCH(QList<int>, enabled);
        QFETCH(int, chosen);
        QFETCH(int, length);
        QList<int> got;
        for (int index : kGameOptions)
            if (optionEnabled(l, index)) got << index;
        QCOMPARE(got, enabled);
        QCOMPARE(defaultOption(l), chosen);
        QCOMPARE(numberLength(chosen), length);
    }

    void notOfferedWithoutGames()
    {
        QVERIFY(!offered(lottery({0, 0, 0, 0, 0, 0, 3})));
        QVERIFY(offered(lottery({0, 0, 0, 0, 0, 1, 0})));
    }

    void stateWord_data()
    {
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("word");
        QTest::newRow("open on the work date") << QVariant(0) << "2026-03-14" << "ABIERTA";
        QTest::newRow("closed") << QVariant(1) << "2026-03-14" << "CERRADA";
        QTest::newRow("open answer, another date") << QVariant(0) << "2026-03-13" << "CERRADA";
        QTest::newRow("null answer") << QVariant() << "2026-03-14" << "CERRADA";
    }
    void stateWord()
    {
        QFETCH(QVariant, status);
        QFETCH(QString, date);
        QFETCH(QString, word);
        QCOMPARE(operations::stateWord(status, date, QDate(2026, 3, 14)), word);
    }

    // ------------------------------------------------------------ ticket list

    void ticketList_data()
    {
        QTest::addColumn<std::vector<MonitorTicketRow>>("rows");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QVariant>("total");
        QTest::addColumn<QStringList>("expected");
        const QString first = QStringLiteral("Lotería : 001  ORIENTE 1 PM - ABIERTA        ");
        QTest::newRow("no ticket")
            << std::vector<MonitorTicketRow>{} << "123" << QVariant(0)
            << QStringList{first,
                           QStringLiteral("Número  : 123 (0 tickets)          ") + sp(5) + sp(13) + QStringLiteral("Total :         0"),
                           dash(70), kTicketHeading, dash(70),
                           QStringLiteral("<no hay información en el rango seleccionado>"), QStringLiteral(" ")};
        QTest::newRow("one ticket")
            << std::vector<MonitorTicketRow>{{"001", "LA FORTUNA", "000001  ", "09:00:00", cents(150)}} << "0"
            << QVariant(2)
            << QStringList{first,
                           QStringLiteral("Número  : 0 (1 tickets)            ") + sp(5) + sp(13)
                               + QStringLiteral("Total :      2.00"),
                           dash(70), kTicketHeading, dash(70),
                           QStringLiteral("001 - LA FORTUNA                      000001      09:00:00        1.50"), QString(),
                           QStringLiteral(" ")};
        QTest::newRow("several tickets, wide name and a large total written whole")
            << std::vector<MonitorTicketRow>{{"002", "EL TREBOL", "000001", "09:30:00", cents(100000000)},
                                             {"006", "CENTRO COMERCIAL SOL, LOCAL 22 - MI NEGOCIO", "12", "10:00:00",
                                              qint64(0)}}
            << "123" << QVariant(1000001)
            << QStringList{first,
                           QStringLiteral("Número  : 123 (2 tickets)          ") + sp(5) + sp(12)
                               + QStringLiteral("Total : 1000001.00"),
                           dash(70), kTicketHeading, dash(70),
                           QStringLiteral("002 - EL TREBOL                       000001      09:30:00    1000000.00"),
                           QStringLiteral("006 - CENTRO COMERCIAL SOL, LOCAL 22 - MI NEGOCIO  12          10:00:00           0"),
                           QString(), QStringLiteral(" ")};
        // Fields as a Char column delivers them, padded with blanks, and a Null amount.
        QTest::newRow("padded fields, Null amount")
            << std::vector<MonitorTicketRow>{{" 003 ", "  LA SUERTE       ", "  000002  ", " 11:15:00 ", QVariant()}}
            << "7" << QVariant(0)
            << QStringList{first,
                           QStringLiteral("Número  : 7 (1 tickets)            ") + sp(5) + sp(13)
                               + QStringLiteral("Total :         0"),
                           dash(70), kTicketHeading, dash(70),
                           QStringLiteral("003 - LA SUERTE                       000002      11:15:00") + sp(12), QString(),
                           QStringLiteral(" ")};
    }
    void ticketList()
    {
        QFETCH(std::vector<MonitorTicketRow>, rows);
        QFETCH(QString, number);
        QFETCH(QVariant, total);
        QFETCH(QStringList, expected);
        core::ReportBuffer b;
        ticketListLines(b, QStringLiteral("001  ORIENTE 1 PM"), QStringLiteral("ABIERTA"), number, rows, total);
        QCOMPARE(lines(b), expected);
        QCOMPARE(lines(b).at(0).size(), 45);
        QCOMPARE(lines(b).at(3).size(), 70);
    }

    // The three displays read amounts in units of 1/SYSTEM_MOD and the ticket list's total
    // in whole units: the same sales show the same lines at any scale.
    void displaysAtScale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("display");  // 0 ticket list, 1 all-lotteries table, 2 number grid
        QTest::addColumn<QStringList>("expected");
        const QString lot = QStringLiteral("Lotería  : 001  ORIENTE 1 PM - ABIERTA");
        for (const double scale : {100.0, 100000000.0}) {
            const qint64 at = qint64(scale);
            QTest::addRow("ticket list at scale %lld", at)
                << scale << 0
                << QStringList{QStringLiteral("Lotería : 001  ORIENTE 1 PM - ABIERTA        "),
                               QStringLiteral("Número  : 5 (1 tickets)            ") + sp(5) + sp(13)
                                   + QStringLiteral("Total :   1500.00"),
                               dash(70), kTicketHeading, dash(70),
                               QStringLiteral("001 - LA FORTUNA                      000001      09:00:00     1500.00"),
                               QString(), QStringLiteral(" ")};
            QTest::addRow("all-lotteries table at scale %lld", at)
                << scale << 1
                << QStringList{QStringLiteral("Lotería                    Triple    Terminal     Tpl Zod     Ter Zod     "
                                              "Doblete    Tripleta       Total"),
                               dash(105),
                               QStringLiteral("001 - ORIENTE 1 PM          14.50        0.50           0           0"
                                              "           0           0       15.00"),
                               dash(105),
                               QStringLiteral("TOTALES :                   14.50        0.50           0           0"
                                              "           0           0       15.00")};
            QTest::addRow("number grid at scale %lld", at)
                << scale << 2
                << QStringList{lot + sp(60 - lot.size()) + sp(1) + sp(3) + QStringLiteral("Números Jugados :") + sp(9) + "2",
                               QStringLiteral("Agencia : VENTA GLOBAL") + sp(38) + sp(1) + sp(6)
                                   + QStringLiteral("Total Triple :") + sp(5) + QStringLiteral("13.50"),
                               dash(91), QStringLiteral("123 ->    12.50    124 ->     1.00"), QStringLiteral(" ")};
        }
    }
    void displaysAtScale()
    {
        QFETCH(double, scale);
        QFETCH(int, display);
        QFETCH(QStringList, expected);
        core::SYSTEM_MOD = scale;
        core::JUGADA_SYS = scale;
        const auto money = [scale](qint64 hundredths) { return QVariant(qint64(hundredths * (scale / 100))); };
        core::ReportBuffer b;
        if (display == 0)
            ticketListLines(b, QStringLiteral("001  ORIENTE 1 PM"), QStringLiteral("ABIERTA"), QStringLiteral("5"),
                            {{"001", "LA FORTUNA", "000001", "09:00:00", money(150000)}}, QVariant(qint64(1500)));
        else if (display == 1)
            lotteryTableLines(b, {{"001", "ORIENTE 1 PM", {money(1450), money(50), money(0), money(0), money(0), money(0)}}});
        else
            numberGridLines(b, 0, QStringLiteral("001  ORIENTE 1 PM"), QString(), QStringLiteral("ABIERTA"),
                            {{QStringLiteral("123"), money(1250)}, {QStringLiteral("124"), money(100)}}, 0, 0);
        QCOMPARE(lines(b), expected);
    }

    // ------------------------------------------------------------ all-lotteries table

    void lotteryTable_data()
    {
        QTest::addColumn<std::vector<MonitorLotteryRow>>("rows");
        QTest::addColumn<bool>("wholeUnits");
        QTest::addColumn<QStringList>("expected");
        const QString heading = QStringLiteral(
            "Lotería                    Triple    Terminal     Tpl Zod     Ter Zod     Doblete    Tripleta       Total");
        const QStringList nothing = {QStringLiteral("<no hay información en el rango seleccionado>"), QStringLiteral(" "),
                                     QStringLiteral(" ")};
        QTest::newRow("no rows") << std::vector<MonitorLotteryRow>{} << false << nothing;
        QTest::newRow("amounts all zero")
            << std::vector<MonitorLotteryRow>{{"001", "TRIPLE", {qint64(0), qint64(0), qint64(0), qint64(0), qint64(0), qint64(0)}}}
            << false << nothing;
        QTest::newRow("one lottery")
            << std::vector<MonitorLotteryRow>{
                   {"001", "ORIENTE 1 PM", {cents(1450), cents(50), qint64(0), qint64(0), qint64(0), qint64(0)}}}
            << false
            << QStringList{heading, dash(105),
                           QStringLiteral("001 - ORIENTE 1 PM          14.50        0.50           0           0           0           0       15.00"),
                           dash(105),
                           QStringLiteral("TOTALES :                   14.50        0.50           0           0           0           0       15.00")};
        QTest::newRow("several lotteries, a long name, a large amount and a null amount")
            << std::vector<MonitorLotteryRow>{
                   {"001", "ORIENTE 1 PM PLUS", {cents(1000000000), qint64(0), qint64(0), qint64(0), qint64(0), qint64(0)}},
                   {"010", "ZODIACAL", {QVariant(), qint64(0), cents(300), cents(125), qint64(0), qint64(0)}}}
            << false
            << QStringList{heading, dash(105),
                           QStringLiteral("001 - ORIENTE 1 PM PLUS  10000000.00           0           0           0           0           0  10000000.00"),
                           QStringLiteral("010 - ZODIACAL") + sp(7) + sp(12) + sp(11) + QStringLiteral("0        3.00        1.25           0           0        4.25"),
                           dash(105),
                           QStringLiteral("TOTALES : ") + sp(12) + QStringLiteral("10000000.00           0        3.00        1.25           0           0 10000004.25")};
        QTest::newRow("whole-unit display")
            << std::vector<MonitorLotteryRow>{{"001", "TRIPLE", {cents(1500), cents(200), qint64(0), qint64(0), qint64(0), qint64(0)}}}
            << true
            << QStringList{heading, dash(105),
                           QStringLiteral("001 - TRIPLE") + sp(19) + QStringLiteral("15           2           0           0           0           0          17"),
                           dash(105),
                           QStringLiteral("TOTALES : ") + sp(12) + sp(9) + QStringLiteral("15           2           0           0           0           0          17")};
    }
    void lotteryTable()
    {
        QFETCH(std::vector<MonitorLotteryRow>, rows);
        QFETCH(bool, wholeUnits);
        QFETCH(QStringList, expected);
        if (wholeUnits) core::JUGADA_SYS = core::SYSTEM_MOD * 10;
        core::ReportBuffer b;
        lotteryTableLines(b, rows);
        QCOMPARE(lines(b), expected);
        QCOMPARE(b.header.size(), expected.size() == 3 ? 1 : 2);
        QCOMPARE(b.footer.size(), expected.size() == 3 ? 1 : 2);
    }

    // ------------------------------------------------------------ number grid

    void grid_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<int>("symbolCode");
        QTest::addColumn<int>("signType");
        QTest::addColumn<QStringList>("body");
        // Numbers "n0", "n1", ... of the layout's shape, each 1.00.
        const QString c3 = QStringLiteral(" -> ") + sp(4) + QStringLiteral("1.00");
        auto triple = [&](int i) { return QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')) + c3; };
        auto join = [](const QStringList& cells, int lead, int gap) { return sp(lead) + cells.join(sp(gap)); };
        auto cells = [](int from, int to, const std::function<QString(int)>& f) {
            QStringList out;
            for (int i = from; i < to; ++i) out << f(i);
            return out;
        };
        QTest::newRow("triple, one") << 0 << 1 << 0 << 0 << QStringList{triple(0)};
        QTest::newRow("triple, N") << 0 << 5 << 0 << 0 << QStringList{join(cells(0, 5, triple), 0, 4)};
        QTest::newRow("triple, N+1") << 0 << 6 << 0 << 0 << QStringList{join(cells(0, 5, triple), 0, 4), triple(5)};
        auto terminal = [&](int i) { return QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')) + c3; };
        QTest::newRow("terminal, one") << 1 << 1 << 0 << 0 << QStringList{sp(1) + terminal(0)};
        QTest::newRow("terminal, N") << 1 << 5 << 0 << 0 << QStringList{join(cells(0, 5, terminal), 1, 5)};
        QTest::newRow("terminal, N+1") << 1 << 6 << 0 << 0
                                       << QStringList{join(cells(0, 5, terminal), 1, 5), sp(1) + terminal(5)};
        const QString zodiac[] = {QStringLiteral("Aries      "), QStringLiteral("Tauro      "), QStringLiteral("Geminis    "),
                                  sp(11)};
        auto tz = [&](int i) { return QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')) + sp(2) + zodiac[i] + c3; };
        QTest::newRow("triple zodiacal, one") << 3 << 1 << 0 << 0 << QStringList{tz(0)};
        QTest::newRow("triple zodiacal, N") << 3 << 3 << 0 << 0 << QStringList{join(cells(0, 3, tz), 0, 3)};
        QTest::newRow("triple zodiacal, N+1") << 3 << 4 << 0 << 0 << QStringList{join(cells(0, 3, tz), 0, 3), tz(3)};
        const QString cacho[] = {QStringLiteral("MedioCacho "), QStringLiteral("ConCacho   "), QStringLiteral("DobleCacho "),
                                 sp(11)};
        auto rz = [&](int i) { return QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')) + sp(3) + cacho[i] + c3; };
        QTest::newRow("terminal zodiacal cacho, one") << 4 << 1 << 0 << 2 << QStringList{rz(0)};
        QTest::newRow("terminal zodiacal cacho, N") << 4 << 3 << 0 << 2 << QStringList{join(cells(0, 3, rz), 0, 3)};
        QTest::newRow("terminal zodiacal cacho, N+1: unknown letter blank")
            << 4 << 4 << 0 << 2 << QStringList{join(cells(0, 3, rz), 0, 3), rz(3)};
        auto db = [&](int i) { return QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')) + c3; };
        QTest::newRow("doblete, one") << 5 << 1 << 0 << 0 << QStringList{sp(1) + db(0)};
        QTest::newRow("doblete, N") << 5 << 4 << 0 << 0 << QStringList{join(cells(0, 4, db), 1, 8)};
        QTest::newRow("doblete, N+1") << 5 << 5 << 0 << 0 << QStringList{join(cells(0, 4, db), 1, 8), sp(1) + db(4)};
        auto mr = [&](int i) { return QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')) + c3; };
        QTest::newRow("tripleta, one") << 6 << 1 << 0 << 0 << QStringList{sp(1) + mr(0)};
        QTest::newRow("tripleta, N") << 6 << 4 << 0 << 0 << QStringList{join(cells(0, 4, mr), 1, 8)};
        QTest::newRow("tripleta, N+1") << 6 << 5 << 0 << 0 << QStringList{join(cells(0, 4, mr), 1, 8), sp(1) + mr(4)};
        // Symbol forms: one row a line and an empty last line; "03" has no name.
        QTest::newRow("terminal symbols")
            << 1 << 2 << 1 << 0
            << QStringList{QStringLiteral("00 - DELFIN     -> ") + sp(4) + QStringLiteral("1.00"),
                           QStringLiteral("01 - BALLENA    -> ") + sp(4) + QStringLiteral("1.00"), QString()};
        QTest::newRow("doblete symbols") << 5 << 1 << 1 << 0
                                         << QStringList{QStringLiteral("00-DELFIN     00-DELFIN     -> ") + sp(4)
                                                            + QStringLiteral("1.00"),
                                                        QString()};
        QTest::newRow("tripleta symbols")
            << 6 << 1 << 1 << 0
            << QStringList{QStringLiteral("00-DELFIN     00-DELFIN     00-DELFIN     -> ") + sp(4) + QStringLiteral("1.00"),
                           QString()};
        QTest::newRow("triple of a symbol lottery stays a grid") << 0 << 1 << 1 << 0 << QStringList{triple(0)};
    }
    void grid()
    {
        QFETCH(int, option);
        QFETCH(int, rowCount);
        QFETCH(int, symbolCode);
        QFETCH(int, signType);
        QFETCH(QStringList, body);
        core::symbolCodes = {1, 1};
        core::symbolNumbers = {QStringLiteral("00"), QStringLiteral("01")};
        core::symbolNames = {QStringLiteral("DELFIN"), QStringLiteral("BALLENA")};
        const QString letters = QStringLiteral("ABCM");
        std::vector<MonitorNumberRow> rows;
        for (int i = 0; i < rowCount; ++i) {
            QString n;
            switch (option) {
            case 0: n = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')); break;
            case 1: n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')); break;
            case 3: n = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')) + letters.at(i % 4); break;
            case 4: n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')) + letters.at(i % 4); break;
            case 5: n = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')); break;
            default: n = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')); break;
            }
            rows.push_back({n, cents(100)});
        }
        core::ReportBuffer b;
        numberGridLines(b, option, QStringLiteral("001  ORIENTE 1 PM"), QString(), QStringLiteral("ABIERTA"), rows,
                        symbolCode, signType);
        QCOMPARE(b.body, body);
        QCOMPARE(b.footer, QStringList{QStringLiteral(" ")});
        QCOMPARE(b.header.size(), 3);
    }

    void gridHeader_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("agency");
        QTest::addColumn<QStringList>("header");
        const QString lot = QStringLiteral("Lotería  : 001  ORIENTE 1 PM - CERRADA");
        QTest::newRow("triple, all agencies")
            << 0 << QString()
            << QStringList{lot + sp(60 - lot.size()) + sp(1) + sp(3) + QStringLiteral("Números Jugados :") + sp(9) + "2",
                           QStringLiteral("Agencia : VENTA GLOBAL") + sp(38) + sp(1) + sp(6) + QStringLiteral("Total Triple :")
                               + sp(5) + QStringLiteral("12.50"),
                           dash(91)};
        QTest::newRow("terminal zodiacal, one agency")
            << 4 << QStringLiteral("001  LA FORTUNA")
            << QStringList{lot + sp(60 - lot.size()) + sp(1) + sp(2) + QStringLiteral("Números Jugados :") + sp(9) + "2",
                           QStringLiteral("Agencia : 001  LA FORTUNA") + sp(35) + sp(1) + QStringLiteral("Terminal Zodiacal :")
                               + sp(5) + QStringLiteral("12.50"),
                           dash(90)};
    }
    void gridHeader()
    {
        QFETCH(int, option);
        QFETCH(QString, agency);
        QFETCH(QStringList, header);
        core::ReportBuffer b;
        numberGridLines(b, option, QStringLiteral("001  ORIENTE 1 PM"), agency, QStringLiteral("CERRADA"),
                        {{QStringLiteral("12"), cents(250)}, {QStringLiteral("13"), cents(1000)}}, 0, 0);
        QCOMPARE(b.header, header);
    }

    void gridEdges()
    {
        core::ReportBuffer b;
        // An amount wider than its cell is written whole; a null amount leaves the cell empty.
        numberGridLines(b, 0, QStringLiteral("001  X"), QString(), QStringLiteral("ABIERTA"),
                        {{QStringLiteral("123"), cents(12345678)}, {QStringLiteral("124"), QVariant()}}, 0, 0);
        QCOMPARE(b.body, QStringList{QStringLiteral("123 -> 123456.78    124 -> ") + sp(8)});
        QVERIFY(b.header.at(1).endsWith(QLatin1String("123456.78")));
        // A symbol number missing from the table gets a blank name.
        core::symbolCodes = {1};
        core::symbolNumbers = {QStringLiteral("00")};
        core::symbolNames = {QStringLiteral("DELFIN")};
        numberGridLines(b, 5, QStringLiteral("040  S"), QString(), QStringLiteral("ABIERTA"),
                        {{QStringLiteral("0005"), cents(100)}}, 1, 0);
        QCOMPARE(b.body, (QStringList{QStringLiteral("00-DELFIN     05-") + sp(10) + QStringLiteral(" ->     1.00"), QString()}));
        // No rows: the no-information line.
        numberGridLines(b, 0, QStringLiteral("001  X"), QString(), QStringLiteral("ABIERTA"), {}, 0, 0);
        QCOMPARE(b.body, QStringList{QStringLiteral("<no hay información en el rango seleccionado>")});
        QVERIFY(b.header.at(1).endsWith(sp(9) + QStringLiteral("0")));
        // No option chosen: one empty header line above the no-information line.
        numberGridLines(b, -1, QStringLiteral("001  X"), QString(), QStringLiteral("ABIERTA"),
                        {{QStringLiteral("123"), cents(100)}}, 0, 0);
        QCOMPARE(lines(b), (QStringList{QString(), QStringLiteral("<no hay información en el rango seleccionado>"),
                                        QStringLiteral(" ")}));
    }

    void noConnectionScreen()
    {
        core::ReportBuffer b;
        lotteryTableLines(b, {{"001", "X", {cents(100), qint64(0), qint64(0), qint64(0), qint64(0), qint64(0)}}});
        noConnectionLines(b);
        QCOMPARE(lines(b), (QStringList{QStringLiteral("<no hay conexión con el servidor>"), QString(), QString()}));
    }
};


QTEST_GUILESS_MAIN(TestMonitorLines)
#include "tst_monitorlines.moc"
