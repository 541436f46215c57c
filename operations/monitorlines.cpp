#include "operations/monitorlines.h"

#include "core/amounts.h"
#include "core/globals.h"
#include "core/signos.h"

#include <QStringBuilder>
#include <cmath>

namespace operations {
namespace {

const QString kBlank = QStringLiteral(" ");

QString blanks(int n) { return QString(n, QLatin1Char(' ')); }
QString dashes(int n) { return QString(n, QLatin1Char('-')); }

// Amount texts; a Null amount (or one the routines cannot read) is an empty text.
QString shown(const QVariant& v)
{
    if (v.isNull()) return QString();
    bool ok = true;
    const QString s = core::mostrar_monto(v, &ok);
    return ok ? s.trimmed() : QString();
}
QString fixed(const QVariant& v)
{
    if (v.isNull()) return QString();
    bool ok = true;
    const QString s = core::formato_monto(v, &ok);
    return ok ? s : QString();
}
qint64 units(const QVariant& v)
{
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok) return n;
    const double d = v.toDouble(&ok);
    return ok ? qint64(d) : 0;
}

// The server gives a number's total in whole currency units; the amount routines take
// stored units (whole units times SYSTEM_MOD), exact in 64 bits while the scale is whole.
QVariant storedOfWhole(qint64 whole)
{
    const double scale = core::SYSTEM_MOD;
    qint64 stored = 0;
    if (scale == std::floor(scale) && std::fabs(scale) < 9.0e18
        && !__builtin_mul_overflow(whole, qint64(scale), &stored))
        return QVariant(stored);
    return QVariant(double(whole) * scale);
}

QString right(const QString& s, int width) { return core::rellenar_izq(QVariant(s), width, kBlank); }
QString left(const QString& s, int width) { return core::rellenar_der(QVariant(s), width, kBlank); }

// Common end of the ticket list and the grid.
void commonEnd(core::ReportBuffer& out, bool hasRows)
{
    if (!hasRows) {
        out.limpiar_det();
        out.det(kNoInformation);
    }
    out.limpiar_tot();
    out.tot(kBlank);
}

struct GridLayout {
    int w, s;
    QString label;
    int leadBlanks, gapBlanks, perLine;
};

GridLayout layoutOf(int option)
{
    switch (option) {
    case 0: return {20, 91, QStringLiteral("Total Triple : "), 0, 4, 5};
    case 1: return {20, 91, QStringLiteral("Total Terminal : "), 1, 5, 5};
    case 3: return {19, 90, QStringLiteral("Triple Zodiacal : "), 0, 3, 3};
    case 4: return {19, 90, QStringLiteral("Terminal Zodiacal : "), 0, 3, 3};
    case 5: return {20, 91, QStringLiteral("Total Doblete : "), 1, 8, 4};
    default: return {20, 91, QStringLiteral("Total Tripleta : "), 1, 8, 4};
    }
}

QString trimRight(QString s)
{
    while (!s.isEmpty() && s.back() == QLatin1Char(' ')) s.chop(1);
    return s;
}

// The number as each layout keeps it.
QString keptNumber(int option, const QString& numero)
{
    if (option == 1) return trimRight(numero);
    if (option == 6) return numero;
    return numero.trimmed();
}

QString symbolName(int symbolCode, const QString& number)
{
    return left(core::nombre_simbolo(symbolCode, number.trimmed()).trimmed(), 10);
}

} // namespace

QString gameCode(int option)
{
    switch (option) {
    case 0: return QStringLiteral("TP");
    case 1: return QStringLiteral("TR");
    case 3: return QStringLiteral("ZT");
    case 4: return QStringLiteral("ZR");
    case 5: return QStringLiteral("DB");
    case 6: return QStringLiteral("MR");
    default: return QString();
    }
}

QString optionCaption(int option)
{
    switch (option) {
    case 0: return QStringLiteral("Triple");
    case 1: return QStringLiteral("Terminal");
    case 3: return QStringLiteral("Tpl. Zodiacal");
    case 4: return QStringLiteral("Ter. Zodiacal");
    case 5: return QStringLiteral("Doblete");
    case 6: return QStringLiteral("Tripleta");
    default: return QString();
    }
}

int numberLength(int option)
{
    switch (option) {
    case 0:
    case 3: return 3;
    case 5: return 4;
    case 1:
    case 4:
    case 6: return 2;
    default: return 8;
    }
}

bool optionEnabled(const LotteryRecord& l, int option)
{
    switch (option) {
    case 0: return l.statpl == 1;
    case 1: return l.stater == 1 && l.codsit == 0;
    case 3: return l.stazod == 1;
    case 4: return l.statrz == 1;
    case 5: return l.stadbl == 1;
    case 6: return l.stamor == 1 || l.codsit > 0;
    default: return false;
    }
}

int defaultOption(const LotteryRecord& l)
{
    if (l.statpl != 0 || l.stater != 0 || l.stadbl != 0 || l.stamor != 0) {
        if (l.statpl == 1) return 0;
        if (l.stater == 1 && l.codsit == 0) return 1;
        if (l.stadbl == 1) return 5;
        if (l.stamor == 1 || l.codsit > 0) return 6;
        return -1;
    }
    if (l.stazod == 1) return 3;
    if (l.statrz == 1) return 4;
    return -1;
}

bool offered(const LotteryRecord& l)
{
    return int(l.statpl) + l.stater + l.stadbl + l.stamor + l.stazod + l.statrz > 0;
}

QString stateWord(const QVariant& status, const QString& dateCriterion, const QDate& workDate)
{
    bool ok = false;
    const int s = status.isNull() ? -1 : status.toInt(&ok);
    const bool open = ok && s == 0 && dateCriterion == workDate.toString(QStringLiteral("yyyy-MM-dd"));
    return open ? QStringLiteral("ABIERTA") : QStringLiteral("CERRADA");
}

void ticketListLines(core::ReportBuffer& out, const QString& lotteryText, const QString& state, const QString& number,
                     const std::vector<MonitorTicketRow>& rows, const QVariant& total)
{
    const int n = int(rows.size());
    QString totalText;
    if (!total.isNull()) totalText = shown(storedOfWhole(units(total)));
    out.limpiar_cab();
    out.cab(left(QStringLiteral("Lotería : ") + lotteryText.trimmed() + QStringLiteral(" - ") + state, 45));
    out.linea_cab();
    out.cab(left(QStringLiteral("Número  : ") + number.trimmed() + QStringLiteral(" (") + QString::number(n)
                     + QStringLiteral(" tickets)"),
                 35)
            + blanks(5) + right(QStringLiteral("Total : ") + right(totalText, 9), 30));
    out.linea_cab();
    out.cab(dashes(70));
    out.linea_cab();
    out.cab(QStringLiteral("Agencia") + blanks(31) + QStringLiteral("Ticket") + blanks(6) + QStringLiteral("Hora")
            + blanks(11) + QStringLiteral("Monto"));
    out.linea_cab();
    out.cab(dashes(70));

    out.limpiar_det();
    // One allocation a line: a day's hottest number has thousands of tickets, refreshed
    // every ten seconds.
    static const QString spaces(32, QLatin1Char(' '));
    const auto gap = [](qsizetype n) { return QStringView(spaces).left(qBound(qsizetype(0), n, spaces.size())); };
    for (const auto& r : rows) {
        const QStringView name = QStringView(r.nomven).trimmed(), ticket = QStringView(r.numtik).trimmed();
        const QString amount = fixed(r.monto).trimmed();
        out.det(QStringView(r.codven).trimmed() % u" - " % name % gap(30 - name.size()) % u"  " % ticket
                % gap(8 - ticket.size()) % u"    " % QStringView(r.hormov).trimmed() % u"    " % gap(8 - amount.size())
                % amount);
        out.linea_det();
    }
    commonEnd(out, n > 0);
}

void lotteryTableLines(core::ReportBuffer& out, const std::vector<MonitorLotteryRow>& rows)
{
    std::array<qint64, 6> sums{};
    qint64 grand = 0;
    for (const auto& r : rows)
        for (int i = 0; i < 6; ++i) {
            sums[size_t(i)] += units(r.amounts[size_t(i)]);
            grand += units(r.amounts[size_t(i)]);
        }
    if (grand <= 0) {
        out.limpiar_cab();
        out.cab(kNoInformation);
        out.limpiar_det();
        out.det(kBlank);
        out.limpiar_tot();
        out.tot(kBlank);
        return;
    }
    out.limpiar_cab();
    out.cab(QStringLiteral("Lotería") + blanks(20) + QStringLiteral("Triple") + blanks(4) + QStringLiteral("Terminal")
            + blanks(5) + QStringLiteral("Tpl Zod") + blanks(5) + QStringLiteral("Ter Zod") + blanks(5)
            + QStringLiteral("Doblete") + blanks(4) + QStringLiteral("Tripleta") + blanks(7) + QStringLiteral("Total"));
    out.linea_cab();
    out.cab(dashes(105));

    out.limpiar_det();
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        QString line = r.codlot.trimmed() + QStringLiteral(" - ") + left(r.nomlot, 15);
        qint64 rowTotal = 0;
        bool anyAmount = false;
        for (const auto& a : r.amounts) {
            line += blanks(2) + right(shown(a), 10);
            rowTotal += units(a);
            anyAmount = anyAmount || !a.isNull();
        }
        line += blanks(2) + right(anyAmount ? shown(QVariant(rowTotal)) : QString(), 10);
        out.det(line);
        if (i + 1 < rows.size()) out.linea_det();
    }

    out.limpiar_tot();
    out.tot(dashes(105));
    out.linea_tot();
    QString last = QStringLiteral("TOTALES : ") + blanks(12) + right(shown(QVariant(sums[0])), 11);
    for (int i = 1; i < 6; ++i) last += kBlank + right(shown(QVariant(sums[size_t(i)])), 11);
    last += kBlank + right(shown(QVariant(grand)), 11);
    out.tot(last);
}

void numberGridLines(core::ReportBuffer& out, int option, const QString& lotteryText, const QString& agencyText,
                     const QString& state, const std::vector<MonitorNumberRow>& rows, int symbolCode, int signType)
{
    if (gameCode(option).isEmpty()) {
        out.limpiar_cab();
        commonEnd(out, false);
        return;
    }
    const GridLayout g = layoutOf(option);
    std::vector<QString> numbers;
    qint64 total = 0;
    for (const auto& r : rows) {
        numbers.push_back(keptNumber(option, r.numero));
        total += units(r.monto);
    }
    const int count = int(rows.size());

    out.limpiar_cab();
    out.cab(left(QStringLiteral("Lotería  : ") + lotteryText.trimmed() + QStringLiteral(" - ") + state, 60) + kBlank
            + right(QStringLiteral("Números Jugados : "), g.w) + right(QString::number(count), 10));
    out.linea_cab();
    const QString agency = agencyText.isEmpty() ? QStringLiteral("VENTA GLOBAL") : agencyText;
    out.cab(left(QStringLiteral("Agencia : ") + agency, 60) + kBlank + right(g.label, g.w)
            + right(shown(QVariant(total)), 10));
    out.linea_cab();
    out.cab(dashes(g.s));

    out.limpiar_det();
    const bool hasRows = count > 0;
    if (hasRows) {
        auto amountCell = [&](int i) { return right(shown(rows[size_t(i)].monto), 8); };
        const bool symbolForm = symbolCode > 0 && (option == 1 || option == 5 || option == 6);
        if (symbolForm) {
            for (int i = 0; i < count; ++i) {
                const QString& n = numbers[size_t(i)];
                QString line;
                if (option == 1) {
                    line = n + QStringLiteral(" - ") + symbolName(symbolCode, n);
                } else {
                    const int pairs = option == 5 ? 2 : 3;
                    QStringList parts;
                    for (int p = 0; p < pairs; ++p) {
                        const QString pair = n.mid(p * 2, 2);
                        parts << pair + QStringLiteral("-") + symbolName(symbolCode, pair);
                    }
                    line = parts.join(kBlank);
                }
                out.det(line + QStringLiteral(" -> ") + amountCell(i));
                out.linea_det();
            }
        } else {
            auto cell = [&](int i) {
                const QString& n = numbers[size_t(i)];
                if (option == 3 || option == 4) {
                    const int digits = option == 3 ? 3 : 2;
                    const QString sign = core::nombre_signo(n.mid(digits, 1), signType).trimmed();
                    return n.left(digits) + blanks(option == 3 ? 2 : 3) + left(sign, 11) + QStringLiteral(" -> ")
                        + amountCell(i);
                }
                return n + QStringLiteral(" -> ") + amountCell(i);
            };
            QString line = blanks(g.leadBlanks) + cell(0);
            int cells = 1;
            for (int i = 1; i < count; ++i) {
                if (cells < g.perLine) {
                    line += blanks(g.gapBlanks) + cell(i);
                    ++cells;
                } else {
                    out.det(line);
                    out.linea_det();
                    line = blanks(g.leadBlanks) + cell(i);
                    cells = 1;
                }
            }
            out.det(line);
        }
    }
    commonEnd(out, hasRows);
}

void noConnectionLines(core::ReportBuffer& out)
{
    out.limpiar_cab();
    out.cab(kNoConnection);
    out.limpiar_det();
    out.limpiar_tot();
}

} // namespace operations
