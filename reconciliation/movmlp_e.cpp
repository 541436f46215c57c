#include "reconciliation/movmlp_e.h"

#include "reconciliation/context.h"
#include "reconciliation/movmlp.h"
#include "reconciliation/rows.h"

#include "core/dates.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/inputfilters.h"
#include "core/inputrules.h"
#include "core/notices.h"
#include "platform/ui/ui.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace reconciliation {

using db::DataType;

void installConceptRules(QLineEdit* box)
{
    core::limitTyping(box, 50);
    core::upperAsTyped(box);
    core::upperOnLeave(box);
    core::selectAllOnFocus(box);
}

void installSignedAmountRules(QLineEdit* box)
{
    core::AmountBoxRules rules;
    rules.allowMinus = true;
    rules.toggleSign = true;
    rules.swallowCaretKeys = true;
    rules.maxLength = 15;
    core::installMontoFilter(box, rules);
    core::selectAllOnFocus(box);
}

movmlp_e::movmlp_e(const MovementRow* row, QWidget* parent)
    : core::EditorDialog(QStringLiteral("Movimientos"), QStringLiteral("Framex"), QStringLiteral("Datos"), parent), row_(row)
{
    setObjectName(QStringLiteral("movmlp_e"));
    tx_tipo = addCombo(QStringLiteral("tx_tipo"), QStringLiteral("Label1"), QStringLiteral("Tipo:"), 0, 0);
    tx_concep = addBox(QStringLiteral("tx_concep"), QStringLiteral("Label2"), QStringLiteral("Concepto:"), 1, 0, 3);
    tx_monto = addBox(QStringLiteral("tx_monto"), QStringLiteral("Label3"), QStringLiteral("Monto:"), 2, 0);
    b_aceptar = addButton(QStringLiteral("b_aceptar"), QStringLiteral("Aceptar"));
    b_cancelar = addButton(QStringLiteral("b_cancelar"), QStringLiteral("Cancelar"));
    setButtons(b_aceptar, b_cancelar);
    setOutcomes({{1, core::notice::incompleteData, ui::Icon::Warning}});
    setAfterSave(core::AfterSave::Close);

    core::upperAsTyped(tx_tipo);  // typed freely: only Aceptar compares it
    installConceptRules(tx_concep);
    installSignedAmountRules(tx_monto);
    setTabOrder(tx_tipo, tx_concep);
    setTabOrder(tx_concep, tx_monto);
    setTabOrder(tx_monto, b_aceptar);
    setTabOrder(b_aceptar, b_cancelar);
    connect(b_aceptar, &QPushButton::clicked, this, &movmlp_e::b_aceptar_Click);
}

void movmlp_e::Form_Load()
{
    tx_tipo->addItems(movementTypeItems());
    if (core::formMode == 1 || !row_) {
        idmov_ = 0;
        setComboText(tx_tipo, QStringLiteral("DIFERENCIA"));
        QVariant raw;
        const QString text = negatedTotalText(selectedAgency.total, &raw);
        fillBox(tx_monto, text, raw);
    } else {
        idmov_ = row_->idmov;
        setComboText(tx_tipo, row_->typeText.trimmed());
        tx_concep->setText(row_->concep.trimmed());
        fillBox(tx_monto, row_->montoText.trimmed(), row_->monto);
        tx_tipo->setEnabled(false);
    }
    date_ = reconciliationDate;
    agency_ = selectedAgency.code;
    setModeCaption(QStringLiteral("Movimientos"));
    (tx_tipo->isEnabled() ? static_cast<QWidget*>(tx_tipo) : tx_concep)->setFocus();
}

void movmlp_e::b_aceptar_Click()
{
    const MovementSave save = movementToSave(tx_tipo->currentText(), tx_monto->text(), untouchedRaw(tx_monto));
    if (!save.valid) {
        ui::message(core::notice::invalidAmount, ui::Icon::Warning);
        return;
    }
    core::Call c(QStringLiteral("actmlp"));
    c.ret(QStringLiteral("p0"), DataType::BigInt)
        .in(QStringLiteral("p1"), DataType::Char, 1, core::formMode == 1 ? QStringLiteral("1") : QStringLiteral("2"))
        .in(QStringLiteral("p2"), DataType::Char, 3, core::groupCode)
        .in(QStringLiteral("p3"), DataType::Char, 3, agency_)
        .in(QStringLiteral("p4"), DataType::Char, 10, core::sendDate(date_))
        .in(QStringLiteral("p5"), DataType::Integer, idmov_)
        .in(QStringLiteral("p6"), DataType::Integer, save.type)
        .in(QStringLiteral("p7"), DataType::Char, 50, tx_concep->text())
        .in(QStringLiteral("p8"), DataType::Double, save.amount);
    c.run();
    finishSave(c);
}

} // namespace reconciliation
