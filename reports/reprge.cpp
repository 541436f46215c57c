#include "reports/reprge.h"

#include "core/dates.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/inputrules.h"
#include "core/look.h"
#include "core/report.h"
#include "core/waitcursor.h"
#include "core/windows.h"
#include "reports/resultrows.h"

#include <QComboBox>

namespace reports {

namespace {

using core::px;
using db::DataType;

const QStringList kModes = {QStringLiteral("TOTALES"), QStringLiteral("LOTERIAS")};

const core::MenuRegistrar openItem(QStringLiteral("rep_rge"), [] { core::openWorkWindow<reprge>(); });

} // namespace

reprge::reprge(QWidget* parent) : ReportForm(QStringLiteral("reprge"), QStringLiteral("Reporte - Resultados Generales"))
{
    setParent(parent);
    tx_desde = makeDatePicker(QStringLiteral("tx_desde"));
    tx_hasta = makeDatePicker(QStringLiteral("tx_hasta"));
    tx_modo = makeTypedCombo(QStringLiteral("tx_modo"));
    tx_modo->setMinimumWidth(px(1500));
    tx_lote = makeLotteryBox();
    connect(tx_modo, &QComboBox::activated, this, &reprge::tx_modo_Click);

    addCriterion(QStringLiteral("Desde:"), tx_desde);
    addCriterion(QStringLiteral("Hasta:"), tx_hasta);
    addCriterion(QStringLiteral("Modo:"), tx_modo);
    addCriterion(QStringLiteral("Loteria:"), tx_lote);
    finishLayout();
}

void reprge::loadCriteria()
{
    fillItems(tx_modo, kModes, true);
    tx_modo_Click();
    if (loadLotteryNames(tx_lote, false)) tx_lote->setEnabled(false);
}

void reprge::tx_modo_Click()
{
    tx_lote->setEditText(QString());
    tx_lote->setEnabled(tx_modo->currentText().trimmed() == kModes.last());
}

Build reprge::armar_reporte()
{
    core::WaitCursor busy;
    const int mode = exactItem(kModes, tx_modo);
    if (mode >= 0) mode_ = mode;

    core::Call c(QStringLiteral("reprgx"));
    c.in(QStringLiteral("p1"), DataType::Date, core::sendDate(tx_desde->date()))
        .in(QStringLiteral("p2"), DataType::Date, core::sendDate(tx_hasta->date()))
        .in(QStringLiteral("p3"), DataType::Char, 3, core::groupCode)
        .in(QStringLiteral("p4"), DataType::Integer, mode_)
        .in(QStringLiteral("p5"), DataType::VarChar, 15, tx_lote->currentText().trimmed());
    if (!c.run()) return Build::ConnectionLost;

    core::ReportBuffer& report = core::sharedReport;
    report.setHeader(generalResultsHeader(mode_, tx_desde->date(), tx_hasta->date()));
    QStringList lines;
    GeneralColumns sums;
    while (c.next()) {
        const GeneralResultRow row{c.field(QStringLiteral("xnombre")), c.field(QStringLiteral("xmonjug")),
                                   c.field(QStringLiteral("xcomban")), c.field(QStringLiteral("xpreban")),
                                   c.field(QStringLiteral("xcomven")), c.field(QStringLiteral("xpreven"))};
        lines << generalResultLine(row);
        sums += GeneralColumns::of(row);
    }
    report.setBody(lines);
    if (lines.isEmpty()) return Build::Empty;
    report.setFooter({QString(117, u'-'), generalResultTotals(sums), QStringLiteral(" ")});
    return Build::Built;
}

} // namespace reports
