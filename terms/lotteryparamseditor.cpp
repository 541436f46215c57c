#include "terms/lotteryparamseditor.h"

#include "agencies/ctaven.h"
#include "core/inputrules.h"
#include "core/look.h"
#include "terms/lotteryparams.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace terms {

namespace {
using core::px;
} // namespace

LotteryParamsEditor::LotteryParamsEditor(LotteryParamsList* list, const QStringList& labels, PayModeBox payMode)
    : core::EditorDialog(QStringLiteral("Parámetros Loterías - Modificar"), QStringLiteral("Framex"), QStringLiteral("Datos"),
                         list),
      list_(list)
{
    setObjectName(payMode == PayModeBox::Shown ? QStringLiteral("parven_e") : QStringLiteral("parplx_e"));
    auto* top = new QWidget(this);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(core::makeLabel(QStringLiteral("Label1"), QStringLiteral("Lotería:"), top));
    tx_loteria = core::makeBox(QStringLiteral("tx_loteria"), top, true);
    tx_loteria->setFocusPolicy(Qt::NoFocus);
    tx_loteria->setFixedWidth(px(3200));
    topLayout->addWidget(tx_loteria);
    topLayout->addStretch();
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, top);

    const char* names[] = {"tx_comt", "tx_comr", "tx_comz", "tx_comy", "tx_cupt", "tx_cupr", "tx_cupz",
                           "tx_cupy", "tx_prtp", "tx_prtx", "tx_prtr", "tx_prrx", "tx_prtz", "tx_prrz"};
    // Four to a row: commissions, quotas, the first four prizes, the last two prizes.
    QLineEdit* boxes[14];
    for (int i = 0; i < 14; ++i) {
        boxes[i] = addBox(QString::fromLatin1(names[i]), QStringLiteral("Label%1").arg(i + 2), labels.value(i), i / 4, i % 4);
        boxes[i]->setFixedWidth(px(1500));
        core::selectAllOnFocus(boxes[i]);
        core::digitsOnly(boxes[i]);
    }
    tx_comt = boxes[0], tx_comr = boxes[1], tx_comz = boxes[2], tx_comy = boxes[3];
    tx_cupt = boxes[4], tx_cupr = boxes[5], tx_cupz = boxes[6], tx_cupy = boxes[7];
    tx_prtp = boxes[8], tx_prtx = boxes[9], tx_prtr = boxes[10], tx_prrx = boxes[11], tx_prtz = boxes[12], tx_prrz = boxes[13];
    if (payMode == PayModeBox::Shown) {
        tx_pago = addCombo(QStringLiteral("tx_pago"), QStringLiteral("Label16"), QStringLiteral("Forma de Pago Aproximación:"), 3,
                           2, 2);
        core::upperAsTyped(tx_pago);
        core::matchOnLeave(tx_pago, core::MatchPolicy::ExactOrEmpty);
    }
    b_aceptar = addButton(QStringLiteral("b_aceptar"), QStringLiteral("Aceptar"));
    b_cancelar = addButton(QStringLiteral("b_cancelar"), QStringLiteral("Cancelar"));
    setButtons(b_aceptar, b_cancelar);
    connect(b_aceptar, &QPushButton::clicked, this, &LotteryParamsEditor::b_aceptar_Click);

    QWidget* order[17];
    int n = 0;
    for (QLineEdit* b : boxes) order[n++] = b;
    if (tx_pago) order[n++] = tx_pago;
    order[n++] = b_aceptar;
    order[n++] = b_cancelar;
    for (int i = 1; i < n; ++i) setTabOrder(order[i - 1], order[i]);
}

std::array<QLineEdit*, 14> LotteryParamsEditor::numberBoxes() const
{
    return {tx_comt, tx_comr, tx_comz, tx_comy, tx_cupt, tx_cupr, tx_cupz,
            tx_cupy, tx_prtp, tx_prtx, tx_prtr, tx_prrx, tx_prtz, tx_prrz};
}

void LotteryParamsEditor::Form_Load()
{
    move(px(2500), px(2500));
    const std::vector<bool> selected = list_->selection();
    int n = 0;
    for (bool s : selected) n += s ? 1 : 0;
    const int current = list_->currentRow();
    const std::vector<ParamRow> rows = list_->rows();
    if (n > 0)
        tx_loteria->setText(QStringLiteral("<%1 seleccionados>").arg(n));
    else if (current >= 0)
        tx_loteria->setText(rows[size_t(current)].code + QStringLiteral(" - ") + rows[size_t(current)].name);
    if (tx_pago) tx_pago->addItems(agencies::payModeTexts());

    open_ = openness();
    const auto boxes = numberBoxes();
    for (int i = 0; i < 14; ++i) {
        const bool open = isCommission(i) ? open_.commissions : isQuota(i) ? open_.quotas : open_.prizes;
        if (greyWhenLocked_)
            core::setLocked(boxes[size_t(i)], !open);
        else
            boxes[size_t(i)]->setEnabled(open);
    }
    if (tx_pago) tx_pago->setEnabled(open_.payMode);
    mostrar_loteria();
    if (QWidget* first = firstFocus()) first->setFocus();
}

void LotteryParamsEditor::mostrar_loteria()
{
    const int current = list_->currentRow();
    if (current < 0) return;
    const ParamRow row = list_->rows()[size_t(current)];
    const auto boxes = numberBoxes();
    for (int i = 0; i < 14; ++i) boxes[size_t(i)]->setText(row.cells.value(i).trimmed());
    if (tx_pago) tx_pago->setEditText(row.cells.value(kModeCell).trimmed());
}

QStringList LotteryParamsEditor::boxTexts() const
{
    QStringList out;
    for (QLineEdit* box : numberBoxes()) out << box->text();
    if (tx_pago) out << tx_pago->currentText();
    return out;
}

std::vector<bool> LotteryParamsEditor::enabledBoxes() const
{
    std::vector<bool> out;
    for (QLineEdit* box : numberBoxes()) out.push_back(box->isEnabled());
    if (tx_pago) out.push_back(tx_pago->isEnabled());
    return out;
}

void LotteryParamsEditor::aplicar_seleccion()
{
    std::vector<ParamRow> rows = list_->rows();
    applySelection(rows, list_->selection(), list_->currentRow(), boxTexts(), enabledBoxes());
    list_->setRows(rows);
}

void LotteryParamsEditor::b_aceptar_Click()
{
    aplicar_seleccion();
    list_->paramsEdited = true;
    accept();
}

} // namespace terms
