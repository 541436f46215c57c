#include "users/usuarios_e.h"

#include "core/dbcall.h"
#include "core/globals.h"
#include "core/inputrules.h"
#include "core/look.h"
#include "core/notices.h"
#include "core/waitcursor.h"
#include "core/windows.h"
#include "platform/ui/ui.h"
#include "users/userrows.h"
#include "users/usuarios.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace users {

namespace {

using core::px;
using db::DataType;

const core::OutcomeTable& userOutcomes()
{
    static const core::OutcomeTable table = {
        {1, core::notice::incompleteOrInvalid},
        {2, QStringLiteral("Usuario ya existe. No se pudo actualizar el registro.     ")},
        {3, QStringLiteral("Caja ya existe. No se pudo actualizar el registro.     ")},
    };
    return table;
}

} // namespace

usuarios_e::usuarios_e(QWidget* parent)
    : core::EditorDialog(QStringLiteral("Usuarios"), QStringLiteral("Framex"), QStringLiteral("Datos"), parent)
{
    setObjectName(QStringLiteral("usuarios_e"));
    buildLayout();
    installRules();
    setOutcomes(userOutcomes());
    setAfterSave(core::AfterSave::Close);
}

void usuarios_e::buildLayout()
{
    tx_user = addBox(QStringLiteral("tx_user"), QStringLiteral("Label1"), QStringLiteral("Usuario:"), 0, 0);
    tx_clav = addBox(QStringLiteral("tx_clav"), QStringLiteral("Label2"), QStringLiteral("Clave:"), 1, 0);
    tx_vend = addCombo(QStringLiteral("tx_vend"), QStringLiteral("Label3"), QStringLiteral("Agencia:"), 2, 0, 2);
    tx_caja = addBox(QStringLiteral("tx_caja"), QStringLiteral("Label4"), QStringLiteral("Caja:"), 3, 0);
    tx_caja->setFixedWidth(px(750));
    tx_clav->setEchoMode(QLineEdit::Password);
    b_aceptar = addButton(QStringLiteral("b_aceptar"), QStringLiteral("Aceptar"));
    b_cancelar = addButton(QStringLiteral("b_cancelar"), QStringLiteral("Cancelar"));
    setButtons(b_aceptar, b_cancelar);
    connect(b_aceptar, &QPushButton::clicked, this, &usuarios_e::b_aceptar_Click);

    setTabOrder(tx_user, tx_clav);
    setTabOrder(tx_clav, tx_vend);
    setTabOrder(tx_vend, tx_caja);
    setTabOrder(tx_caja, b_aceptar);
    setTabOrder(b_aceptar, b_cancelar);
}

void usuarios_e::installRules()
{
    for (QLineEdit* box : {tx_user, tx_clav}) {
        core::selectAllOnFocus(box);
        core::upperAsTyped(box);
        core::upperOnLeave(box);
        core::limitTyping(box, 10);
    }
    core::upperAsTyped(tx_vend);
    core::matchOnLeave(tx_vend, core::MatchPolicy::FirstThreeOrEmpty);
    core::selectAllOnFocus(tx_caja);
    core::digitsOnly(tx_caja);
    core::limitTyping(tx_caja, 2);
}

void usuarios_e::Form_Load()
{
    core::WaitCursor busy;
    move(px(3500), px(4200));
    const usuarios* list = core::existing<usuarios>();
    const QString selectedAgency = list ? list->selectedAgency().trimmed() : QString();
    const bool insert = core::formMode == 1;
    tx_clav->clear();
    if (insert) {
        tx_user->clear();
        tx_caja->clear();
    } else {
        tx_user->setText(list ? list->selectedLogin().trimmed() : QString());
        tx_vend->setEditText(selectedAgency);
        tx_caja->setText(list ? list->selectedRegister().trimmed() : QString());
    }
    // Changing a user only sets a new password.
    for (QWidget* box : std::initializer_list<QWidget*>{tx_user, tx_vend, tx_caja}) core::setLocked(box, !insert);
    setModeCaption(QStringLiteral("Usuarios"));

    core::Call agencies(QStringLiteral("dsgvev"));
    agencies.in(QStringLiteral("p1"), DataType::Char, 3, core::groupCode);
    if (agencies.run()) {
        QStringList items;
        while (agencies.next())
            items << agencies.text(QStringLiteral("codven")) + QStringLiteral(" - ")
                         + agencies.text(QStringLiteral("nomven")).trimmed();
        tx_vend->addItems(items);
        // An insert starts with the agency of the user selected in the list.
        setComboText(tx_vend, selectedAgency);
    }
    (insert ? static_cast<QWidget*>(tx_user) : tx_clav)->setFocus();
}

void usuarios_e::b_aceptar_Click()
{
    const QString code = agencyCodeToSend(core::matchedText(tx_vend));
    const QString login = tx_user->text().trimmed().toUpper();
    const QString password = tx_clav->text().trimmed().toUpper();
    if (code.isEmpty() || login.isEmpty() || password.isEmpty()) {
        ui::message(core::notice::incompleteOrInvalid, ui::Icon::Warning);
        accept();
        return;
    }
    const QString reg = tx_caja->text().trimmed();
    core::Call c(QStringLiteral("actusr"));
    c.ret(QStringLiteral("p0"), DataType::TinyInt)
        .in(QStringLiteral("p1"), DataType::Char, 1, QString::number(core::formMode))
        .in(QStringLiteral("p2"), DataType::Char, 10, login)
        .in(QStringLiteral("p3"), DataType::Char, 10, password)
        .in(QStringLiteral("p4"), DataType::Char, 3, code)
        .in(QStringLiteral("p5"), DataType::Char, 2, reg.isEmpty() ? QVariant() : QVariant(reg));
    c.run();
    finishSave(c);  // closes whatever the answer
}

void usuarios_e::b_cancelar_Click() { reject(); }

} // namespace users
