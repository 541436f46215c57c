#include "reports/repvtq.h"

#include "core/dates.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/inputrules.h"
#include "core/look.h"
#include "core/report.h"
#include "core/waitcursor.h"
#include "core/windows.h"
#include "reports/salesrows.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>

namespace reports {

namespace {

using db::DataType;
using core::px;

const QString kTotalGeneral = QStringLiteral("TOTAL GENERAL");
const QString kAllRegisters = QStringLiteral("TODAS");
const QStringList kStatusItems = {QStringLiteral("TODOS     "), QStringLiteral("ANULADOS  "), QStringLiteral("PAGADOS   "),
                                  QStringLiteral("NO PAGADOS")};

const core::MenuRegistrar openItem(QStringLiteral("rep_vtq"), [] { core::openWorkWindow<repvtq>(); });

// The status filter code of the box's first character; 1 (all) for anything else.
int statusCode(const QString& text)
{
    const QChar first = text.isEmpty() ? QChar() : text.at(0);
    if (first == u'A') return 2;
    if (first == u'P') return 3;
    if (first == u'N') return 4;
    return 1;
}

core::ReportBuffer& report() { return core::sharedReport; }

} // namespace

repvtq::repvtq(QWidget* parent) : ReportForm(QStringLiteral("repvtq"), QStringLiteral("Reporte - Ventas Agencias"))
{
    setParent(parent);
    // Every time the box is left, matched or emptied, the registers are loaded again.
    tx_vend = makeRangeList(QStringLiteral("tx_vend"), [this](int) { cargar_cajas(); });
    tx_vend->setMinimumWidth(px(3600));

    tx_caja = makeTypedCombo(QStringLiteral("tx_caja"));
    tx_caja->setMinimumWidth(px(1200));
    core::digitsOnly(tx_caja);

    tx_desd = makeDatePicker(QStringLiteral("tx_desd"));
    tx_hast = makeDatePicker(QStringLiteral("tx_hast"));

    tx_stat = makeTypedCombo(QStringLiteral("tx_stat"));
    tx_stat->setMinimumWidth(px(1600));

    tx_ntik = core::makeBox(QStringLiteral("tx_ntik"), frame);
    tx_ntik->setFixedWidth(px(1300));
    core::limitTyping(tx_ntik, 8);

    addCriterion(QStringLiteral("Agencia:"), tx_vend);
    addCriterion(QStringLiteral("Caja:"), tx_caja);
    addCriterion(QStringLiteral("Desde:"), tx_desd);
    addCriterion(QStringLiteral("Hasta:"), tx_hast);
    addCriterion(QStringLiteral("Status:"), tx_stat);
    addCriterion(QStringLiteral("Ticket:"), tx_ntik);
    finishLayout();
}

void repvtq::loadCriteria()
{
    core::Call c(QStringLiteral("dsxvev"));
    c.in(QStringLiteral("p1"), DataType::Char, 3, core::groupCode);
    if (!c.run()) return;
    tx_vend->clear();
    tx_vend->addItem(kTotalGeneral);
    while (c.next()) tx_vend->addItem(c.text(QStringLiteral("codven")) + QStringLiteral(" - ") + c.text(QStringLiteral("nomven")));
    tx_vend->setCurrentIndex(0);
    cargar_cajas();
    fillItems(tx_stat, kStatusItems, false);
}

void repvtq::cargar_cajas()
{
    const QString agency = tx_vend->currentText().trimmed();
    if (agency.isEmpty() || agency == kTotalGeneral) {
        tx_caja->setEditText(QString());
        tx_caja->setEnabled(false);
        tx_stat->setEditText(QString());
        tx_stat->setEnabled(false);
        return;
    }
    core::WaitCursor busy;
    core::Call c(QStringLiteral("getcaj"));
    c.in(QStringLiteral("p1"), DataType::Char, 3, codeOf(tx_vend));
    if (!c.run()) return;
    tx_caja->clear();
    tx_caja->addItem(kAllRegisters);
    while (c.next()) tx_caja->addItem(c.text(QStringLiteral("iduser")));
    tx_caja->setCurrentIndex(0);
    tx_caja->setEnabled(true);
    tx_stat->setCurrentIndex(0);
    tx_stat->setEditText(tx_stat->itemText(0));
    tx_stat->setEnabled(true);
}

Build repvtq::armar_reporte()
{
    core::WaitCursor busy;
    if (!tx_ntik->text().trimmed().isEmpty()) return ticketDetail();
    if (tx_vend->currentText().trimmed() == kTotalGeneral) return daySales();
    return ticketList();
}

Build repvtq::ticketList()
{
    const QString caja = tx_caja->currentText() == kAllRegisters ? QStringLiteral("  ") : tx_caja->currentText();
    core::Call c(QStringLiteral("reptaq"));
    c.in(QStringLiteral("p1"), DataType::Date, core::sendDate(tx_desd->date()))
        .in(QStringLiteral("p2"), DataType::Date, core::sendDate(tx_hast->date()))
        .in(QStringLiteral("p3"), DataType::Char, 3, codeOf(tx_vend))
        .in(QStringLiteral("p4"), DataType::Char, 2, caja)
        .in(QStringLiteral("p5"), DataType::Integer, statusCode(tx_stat->currentText()));
    if (!c.run()) return Build::ConnectionLost;

    report().setHeader(ticketListHeader(tx_desd->date(), tx_hast->date(), tx_vend->currentText()));
    QStringList lines;
    qint64 amount = 0, prize = 0;
    while (c.next()) {
        const TicketRow row{c.field(QStringLiteral("numtik")), c.field(QStringLiteral("iduser")), c.field(QStringLiteral("fecmov")),
                            c.field(QStringLiteral("hormov")), c.field(QStringLiteral("status")), c.field(QStringLiteral("total")),
                            c.field(QStringLiteral("premio")), c.field(QStringLiteral("pagado"))};
        lines << ticketListLine(row);
        if (ticketSummed(row)) {
            amount += core::amountOrZero(row.total);
            prize += core::amountOrZero(row.premio);
        }
    }
    report().setBody(lines);
    if (lines.isEmpty()) return Build::Empty;
    report().setFooter({QString(95, u'-'), ticketListTotals(amount, prize), QStringLiteral(" ")});
    return Build::Built;
}

Build repvtq::daySales()
{
    core::Call c(QStringLiteral("reptqv"));
    c.in(QStringLiteral("p1"), DataType::Char, 10, core::sendDate(tx_hast->date()))
        .in(QStringLiteral("p2"), DataType::Char, 3, core::groupCode);
    if (!c.run()) return Build::ConnectionLost;

    QStringList lines;
    qint64 total = 0;
    while (c.next()) {
        const AgencySalesRow row{c.field(QStringLiteral("codven")), c.field(QStringLiteral("nomven")), c.field(QStringLiteral("monto"))};
        lines << daySalesLine(row);
        total += core::amountOrZero(row.monto);
    }
    report().setHeader(daySalesHeader(tx_hast->date(), tx_vend->currentText()));
    report().setBody(lines);
    if (lines.isEmpty()) return Build::Empty;
    report().setFooter({QString(70, u'-'), daySalesTotal(int(lines.size()), total)});
    return Build::Built;
}

Build repvtq::ticketDetail()
{
    core::Call c(QStringLiteral("repdtk"));
    c.out(QStringLiteral("p1"), DataType::Date)
        .out(QStringLiteral("p2"), DataType::Char, 8)
        .out(QStringLiteral("p3"), DataType::Integer)
        .out(QStringLiteral("p4"), DataType::Char, 3)
        .out(QStringLiteral("p5"), DataType::Char, 30)
        .out(QStringLiteral("p6"), DataType::Char, 2)
        .out(QStringLiteral("p7"), DataType::BigInt)
        .out(QStringLiteral("p8"), DataType::BigInt)
        .out(QStringLiteral("p9"), DataType::Integer)
        .out(QStringLiteral("p10"), DataType::BigInt)
        .in(QStringLiteral("p11"), DataType::BigInt, ticketNumber(tx_ntik->text()));
    if (!c.run()) return Build::ConnectionLost;

    QList<TicketPlay> plays;
    while (c.next())
        plays << TicketPlay{c.field(QStringLiteral("codlot")), c.field(QStringLiteral("nomlot")), c.field(QStringLiteral("tipnum")),
                            c.field(QStringLiteral("codzod")), c.field(QStringLiteral("numero")), c.field(QStringLiteral("monto"))};
    if (plays.isEmpty()) return Build::Empty;
    const TicketHeader head{c.output(QStringLiteral("p1")), c.output(QStringLiteral("p2")), c.output(QStringLiteral("p3")),
                            c.output(QStringLiteral("p4")), c.output(QStringLiteral("p5")), c.output(QStringLiteral("p6")),
                            c.output(QStringLiteral("p7")), c.output(QStringLiteral("p8")), c.output(QStringLiteral("p9"))};
    report().setHeader(ticketDetailHeader(tx_ntik->text(), head));
    QStringList lines;
    for (const TicketPlay& play : plays) lines << ticketPlayLine(play);
    lines << QString();  // the detail's body ends with an empty line, its footer is one
    report().setBody(lines);
    report().setFooter({QString()});
    return Build::Built;
}

} // namespace reports
