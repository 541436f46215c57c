#include "banking/ctabco_e.h"

#include "banking/bankrows.h"
#include "banking/ctabco.h"

#include "core/dbcall.h"
#include "core/globals.h"
#include "core/inputrules.h"
#include "core/look.h"
#include "core/notices.h"
#include "core/waitcursor.h"
#include "core/windows.h"

#include <QLineEdit>
#include <QPushButton>

namespace banking {

namespace {
using core::px;
using db::DataType;
} // namespace

ctabco_e::ctabco_e(QWidget* parent)
    : core::EditorDialog(QStringLiteral("Cuentas Bancarias"), QStringLiteral("Frame1"), QStringLiteral("Datos"), parent)
{
    setObjectName(QStringLiteral("ctabco_e"));
    buildLayout();
    installRules();
    // The refusals close the editor like a save does.
    setOutcomes({{1, core::notice::incompleteData, ui::Icon::Warning}, {2, core::notice::codeExists, ui::Icon::Warning}});
    setAfterSave(core::AfterSave::Close);
}

void ctabco_e::buildLayout()
{
    tx_codigo = addBox(QStringLiteral("tx_codigo"), QStringLiteral("Label1"), QStringLiteral("Código:"), 0, 0);
    tx_nombre = addBox(QStringLiteral("tx_nombre"), QStringLiteral("Label2"), QStringLiteral("Nombre:"), 1, 0, 4);
    tx_cuenta = addBox(QStringLiteral("tx_cuenta"), QStringLiteral("Label3"), QStringLiteral("Cuenta:"), 2, 0, 4);
    b_aceptar = addButton(QStringLiteral("b_aceptar"), QStringLiteral("Aceptar"));
    b_cancelar = addButton(QStringLiteral("b_cancelar"), QStringLiteral("Cancelar"));
    setButtons(b_aceptar, b_cancelar);
    connect(b_aceptar, &QPushButton::clicked, this, &ctabco_e::b_aceptar_Click);
    setTabOrder(tx_codigo, tx_nombre);
    setTabOrder(tx_nombre, tx_cuenta);
    setTabOrder(tx_cuenta, b_aceptar);
    setTabOrder(b_aceptar, b_cancelar);
}

void ctabco_e::installRules()
{
    for (const auto& [box, length] : {std::pair{tx_codigo, 3}, std::pair{tx_nombre, 50}, std::pair{tx_cuenta, 50}}) {
        core::selectAllOnFocus(box);
        core::upperAsTyped(box);
        core::upperOnLeave(box);
        core::limitTyping(box, length);
    }
}

void ctabco_e::Form_Load()
{
    move(px(3000), px(3500));
    setModeCaption(QStringLiteral("Cuentas Bancarias"));
    if (core::formMode == 1) return;
    const ctabco* list = core::existing<ctabco>();
    const std::optional<BankAccount> row = list ? list->currentAccount() : std::nullopt;
    if (row) {
        tx_codigo->setText(row->codbco.toString().trimmed());
        tx_nombre->setText(row->nombco.toString().trimmed());
        tx_cuenta->setText(row->ctabco.toString().trimmed());
    }
    tx_codigo->setEnabled(false);
}

void ctabco_e::b_aceptar_Click()
{
    core::WaitCursor busy;
    core::Call c(QStringLiteral("actbco"));
    c.ret(QStringLiteral("p1"), DataType::TinyInt)
        .in(QStringLiteral("p2"), DataType::Char, 1, QString::number(core::formMode))
        .in(QStringLiteral("p3"), DataType::Char, 3, core::groupCode)
        .in(QStringLiteral("p4"), DataType::Char, 3, paddedCode(tx_codigo->text()))
        .in(QStringLiteral("p5"), DataType::Char, 50, tx_nombre->text())
        .in(QStringLiteral("p6"), DataType::Char, 50, tx_cuenta->text());
    c.run();
    finishSave(c);
}

} // namespace banking
