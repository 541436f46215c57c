#include "reconciliation/movlup_e.h"

#include "reconciliation/context.h"
#include "reconciliation/movmlp_e.h"
#include "reconciliation/rows.h"

#include "core/dates.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/inputrules.h"
#include "core/notices.h"
#include "core/waitcursor.h"
#include "platform/ui/ui.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace reconciliation {

using db::DataType;

movlup_e::movlup_e(QWidget* parent)
    : core::EditorDialog(QStringLiteral("Movimientos"), QStringLiteral("Framex"), QStringLiteral("Datos"), parent)
{
    setObjectName(QStringLiteral("movlup_e"));
    tx_codven = addCombo(QStringLiteral("tx_codven"), QStringLiteral("Label1"), QStringLiteral("Agencia:"), 0, 0, 3);
    tx_tipmov = addCombo(QStringLiteral("tx_tipmov"), QStringLiteral("Label2"), QStringLiteral("Tipo:"), 1, 0, 2);
    tx_concep = addBox(QStringLiteral("tx_concep"), QStringLiteral("Label3"), QStringLiteral("Concepto:"), 2, 0, 3);
    tx_monto = addBox(QStringLiteral("tx_monto"), QStringLiteral("Label4"), QStringLiteral("Monto:"), 3, 0, 2);
    b_aceptar = addButton(QStringLiteral("b_aceptar"), QStringLiteral("Aceptar"));
    b_cancelar = addButton(QStringLiteral("b_cancelar"), QStringLiteral("Cancelar"));
    setButtons(b_aceptar, b_cancelar);
    setOutcomes({{1, core::notice::incompleteData, ui::Icon::Warning}});
    setAfterSave(core::AfterSave::Close);

    core::upperAsTyped(tx_codven);
    core::matchOnLeave(tx_codven, core::MatchPolicy::FirstThreeOrEmpty);
    installConceptRules(tx_concep);
    installSignedAmountRules(tx_monto);
    setTabOrder(tx_codven, tx_tipmov);
    setTabOrder(tx_tipmov, tx_concep);
    setTabOrder(tx_concep, tx_monto);
    setTabOrder(tx_monto, b_aceptar);
    setTabOrder(b_aceptar, b_cancelar);
    connect(b_aceptar, &QPushButton::clicked, this, &movlup_e::b_aceptar_Click);
}

void movlup_e::Form_Load()
{
    core::WaitCursor busy;
    date_ = reconciliationDate;
    core::Call c(QStringLiteral("dsgvev"));
    c.in(QStringLiteral("p1"), DataType::Char, 3, core::groupCode);
    if (c.run()) {
        while (c.next()) {
            const QVariant code = c.field(QStringLiteral("codven")), name = c.field(QStringLiteral("nomven"));
            if (code.isNull() || name.isNull()) continue;
            tx_codven->addItem(code.toString() + QStringLiteral(" - ") + name.toString());
        }
        tx_tipmov->addItems(movementTypeItems());
        setComboText(tx_tipmov, QStringLiteral("DIFERENCIA"));
        setWindowTitle(QStringLiteral("Movimientos - Incluir"));  // it only inserts
    }
    tx_codven->setCurrentIndex(-1);
    tx_codven->setEditText(QString());
    tx_codven->setFocus();
}

void movlup_e::b_aceptar_Click()
{
    // The agency box is matched as on leaving it: a code never matched goes out empty.
    const QString agency = core::matchedText(tx_codven).left(3);
    const MovementSave save = movementToSave(tx_tipmov->currentText(), tx_monto->text());
    if (!save.valid) {
        ui::message(core::notice::invalidAmount, ui::Icon::Warning);
        return;
    }
    core::Call c(QStringLiteral("actmlp"));
    c.ret()
        .in(QStringLiteral("p1"), DataType::Integer, 1)
        .in(QStringLiteral("p2"), DataType::Char, 3, core::groupCode)
        .in(QStringLiteral("p3"), DataType::Char, 3, agency)
        .in(QStringLiteral("p4"), DataType::Char, 10, core::sendDate(date_))
        .in(QStringLiteral("p5"), DataType::Integer, 0)
        .in(QStringLiteral("p6"), DataType::Integer, save.type)
        .in(QStringLiteral("p7"), DataType::Char, 50, tx_concep->text().left(50))
        .in(QStringLiteral("p8"), DataType::Double, save.amount);
    c.run();
    finishSave(c);
}

} // namespace reconciliation
