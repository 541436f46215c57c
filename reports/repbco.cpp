#include "reports/repbco.h"

#include "core/dates.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/look.h"
#include "core/report.h"
#include "core/waitcursor.h"
#include "core/windows.h"
#include "reports/bankrows.h"

#include <QComboBox>

namespace reports {

namespace {

using core::px;
using db::DataType;

const QStringList kModes = {QStringLiteral("RESUMIDO"), QStringLiteral("DETALLADO")};

const core::MenuRegistrar openItem(QStringLiteral("rep_bco"), [] { core::openWorkWindow<repbco>(); });

} // namespace

repbco::repbco(QWidget* parent) : ReportForm(QStringLiteral("repbco"), QStringLiteral("Reporte - Movimientos Bancarios"))
{
    setParent(parent);
    lt_bco1 = makeRangeList(QStringLiteral("lt_bco1"));
    lt_bco2 = makeRangeList(QStringLiteral("lt_bco2"));
    lt_bco1->setMinimumWidth(px(5200));
    lt_bco2->setMinimumWidth(px(5200));
    tx_desde = makeDatePicker(QStringLiteral("tx_desde"));
    tx_hasta = makeDatePicker(QStringLiteral("tx_hasta"));
    tx_modo = makeTypedCombo(QStringLiteral("tx_modo"));
    tx_modo->setMinimumWidth(px(1800));

    // The last account of the range stands under the first one.
    addCriterion(QStringLiteral("Bancos:"), lt_bco1);
    addCriterion(QString(), lt_bco2);
    addCriterion(QStringLiteral("Desde:"), tx_desde);
    addCriterion(QStringLiteral("Hasta:"), tx_hasta);
    addCriterion(QStringLiteral("Modo:"), tx_modo);
    finishLayout();
}

void repbco::loadCriteria()
{
    core::Call c(QStringLiteral("dspbco"));
    c.in(QStringLiteral("p1"), DataType::Char, 3, core::groupCode);
    if (!c.run()) return;
    QStringList items;
    while (c.next())
        items << c.text(QStringLiteral("codbco")) + QStringLiteral("  ") + c.text(QStringLiteral("nombco")).trimmed()
                     + QStringLiteral("  ") + c.text(QStringLiteral("ctabco")).trimmed();
    fillItems(lt_bco1, items, false);
    fillItems(lt_bco2, items, false);
    fillItems(tx_modo, kModes, true);
}

Build repbco::armar_reporte()
{
    const int mode = bankReportMode(tx_modo->currentText());
    core::WaitCursor busy;
    core::Call c(QStringLiteral("repbco"));
    c.in(QStringLiteral("p1"), DataType::Date, core::sendDate(tx_desde->date()))
        .in(QStringLiteral("p2"), DataType::Date, core::sendDate(tx_hasta->date()))
        .in(QStringLiteral("p3"), DataType::Char, 3, textOrNull(codeOf(lt_bco1)))
        .in(QStringLiteral("p4"), DataType::Char, 3, textOrNull(codeOf(lt_bco2)))
        .in(QStringLiteral("p5"), DataType::Integer, mode)
        .in(QStringLiteral("p6"), DataType::Char, 3, core::groupCode);
    if (!c.run()) return Build::ConnectionLost;

    core::ReportBuffer& report = core::sharedReport;
    report.setHeader(bankReportHeader(tx_desde->date(), tx_hasta->date()));
    QStringList lines;
    BankReportSum sum;
    while (c.next()) {
        const BankReportRow row{c.field(QStringLiteral("codbco")), c.field(QStringLiteral("nombco")),
                                c.field(QStringLiteral("ctabco")), c.field(QStringLiteral("fecmov")),
                                c.field(QStringLiteral("tipo")),   c.field(QStringLiteral("nummov")),
                                c.field(QStringLiteral("concep")), c.field(QStringLiteral("monto")),
                                c.field(QStringLiteral("control"))};
        lines << bankReportLine(mode, row);
        sum.add(row);
    }
    report.setBody(lines);
    if (lines.isEmpty()) return Build::Empty;
    report.setFooter(bankReportFooter(sum.total));
    return Build::Built;
}

} // namespace reports
