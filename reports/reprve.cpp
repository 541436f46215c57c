#include "reports/reprve.h"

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

const QStringList kModes = {QStringLiteral("TOTALES"), QStringLiteral("RESUMIDO"), QStringLiteral("DETALLADO"),
                            QStringLiteral("LOTERIAS")};
const QStringList kKinds = {QStringLiteral("TRIPLE"), QStringLiteral("TERMINAL"), QStringLiteral("TRIPLE ZOD"),
                            QStringLiteral("TERMINAL ZOD"), QStringLiteral("DOBLETE"), QStringLiteral("TRIPLETA")};

const core::MenuRegistrar openItem(QStringLiteral("rep_rve"), [] { core::openWorkWindow<reprve>(); });

} // namespace

reprve::reprve(QWidget* parent) : ReportForm(QStringLiteral("reprve"), QStringLiteral("Reporte - Resultados Agencias"))
{
    setParent(parent);
    lt_vend1 = makeAgencyList(QStringLiteral("lt_vend1"));
    lt_vend2 = makeAgencyList(QStringLiteral("lt_vend2"));
    tx_desde = makeDatePicker(QStringLiteral("tx_desde"));
    tx_hasta = makeDatePicker(QStringLiteral("tx_hasta"));
    tx_modo = makeTypedCombo(QStringLiteral("tx_modo"));
    tx_modo->setMinimumWidth(px(1500));
    tx_lote = makeLotteryBox();
    tx_tipx = makeTypedCombo(QStringLiteral("tx_tipx"));
    tx_tipx->setMinimumWidth(px(2000));
    // A choice from the list, not typing, switches the mode's boxes.
    connect(tx_modo, &QComboBox::activated, this, &reprve::tx_modo_Click);

    addCriterion(QStringLiteral("Agencias:"), lt_vend1, lt_vend2);
    addCriterion(QStringLiteral("Desde:"), tx_desde);
    addCriterion(QStringLiteral("Hasta:"), tx_hasta);
    addCriterion(QStringLiteral("Modo:"), tx_modo);
    addCriterion(QStringLiteral("Lotería:"), tx_lote);
    addCriterion(QStringLiteral("Jugada:"), tx_tipx);
    finishLayout();
}

void reprve::loadCriteria()
{
    fillItems(tx_modo, kModes, true);
    tx_modo_Click();
    fillItems(tx_tipx, kKinds, false);
    tx_lote->setEnabled(false);
    tx_tipx->setEnabled(false);
    loadAgencyRanges(QStringLiteral("x1"), {lt_vend1, lt_vend2});
    loadLotteryNames(tx_lote, true);
}

void reprve::tx_modo_Click()
{
    tx_lote->setEditText(QString());
    tx_tipx->setEditText(QString());
    const bool lotteries = tx_modo->currentText().trimmed() == kModes.last();
    tx_lote->setEnabled(lotteries);
    tx_tipx->setEnabled(lotteries);
}

Build reprve::armar_reporte()
{
    core::WaitCursor busy;
    const int mode = exactItem(kModes, tx_modo);
    if (mode >= 0) mode_ = mode;
    // The game kind: an empty box is 0, an item its place from 1; other text sends none.
    const QString kindText = tx_tipx->currentText().trimmed();
    const int kind = exactItem(kKinds, tx_tipx);
    const QVariant kindValue = kindText.isEmpty() ? QVariant(0) : kind >= 0 ? QVariant(kind + 1) : QVariant();

    core::Call c(QStringLiteral("reprve"));
    c.in(QStringLiteral("p1"), DataType::Date, core::sendDate(tx_desde->date()))
        .in(QStringLiteral("p2"), DataType::Date, core::sendDate(tx_hasta->date()))
        .in(QStringLiteral("p3"), DataType::Char, 3, textOrNull(codeOf(lt_vend1)))
        .in(QStringLiteral("p4"), DataType::Char, 3, textOrNull(codeOf(lt_vend2)))
        .in(QStringLiteral("p5"), DataType::VarChar, 15, textOrNull(tx_lote->currentText()))
        .in(QStringLiteral("p6"), DataType::TinyInt, mode_)
        .in(QStringLiteral("p7"), DataType::TinyInt, kindValue)
        .in(QStringLiteral("p8"), DataType::Char, 3, core::groupCode);
    if (!c.run()) return Build::ConnectionLost;

    core::ReportBuffer& report = core::sharedReport;
    report.setHeader(agencyResultsHeader(mode_, tx_desde->date(), tx_hasta->date(), lt_vend1->currentText(),
                                         lt_vend2->currentText()));
    QStringList lines;
    AgencyResultSums sums;
    while (c.next()) {
        const AgencyResultRow row{c.field(QStringLiteral("xfecmov")), c.field(QStringLiteral("xcodven")),
                                  c.field(QStringLiteral("xnomven")), c.field(QStringLiteral("xmonto")),
                                  c.field(QStringLiteral("xcomision")), c.field(QStringLiteral("xpremio")),
                                  c.field(QStringLiteral("xtotal")), c.field(QStringLiteral("xcontrol"))};
        lines << agencyResultLine(mode_, row);
        sums.add(row);
    }
    report.setBody(lines);
    if (lines.isEmpty()) return Build::Empty;
    report.setFooter({QString(108, u'-'), agencyResultTotals(sums), QStringLiteral(" ")});
    return Build::Built;
}

} // namespace reports
