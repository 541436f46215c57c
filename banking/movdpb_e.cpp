#include "banking/movdpb_e.h"

#include "banking/bankrows.h"
#include "banking/movdpb.h"

#include "core/amounts.h"
#include "core/dates.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/inputfilters.h"
#include "core/inputrules.h"
#include "core/look.h"
#include "core/waitcursor.h"
#include "core/windows.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace banking {

namespace {
using core::px;
using db::DataType;
} // namespace

movdpb_e::movdpb_e(QWidget* parent)
    : core::EditorDialog(QStringLiteral("Depósitos Banca"), QStringLiteral("Framex"), QStringLiteral("Datos"), parent)
{
    setObjectName(QStringLiteral("movdpb_e"));
    buildLayout();
    installRules();
    setAfterSave(core::AfterSave::Close);
}

void movdpb_e::buildLayout()
{
    tx_codbco = addCombo(QStringLiteral("tx_codbco"), QStringLiteral("Label1"), QStringLiteral("Cuenta:"), 0, 0, 3);
    tx_fech = new core::DatePicker(this);
    tx_fech->setObjectName(QStringLiteral("tx_fech"));
    place(tx_fech, QStringLiteral("Label2"), QStringLiteral("Fecha:"), 1, 0);
    tx_nummov = addBox(QStringLiteral("tx_nummov"), QStringLiteral("Label3"), QStringLiteral("Número:"), 2, 0);
    tx_monto = addBox(QStringLiteral("tx_monto"), QStringLiteral("Label4"), QStringLiteral("Monto:"), 3, 0);
    b_aceptar = addButton(QStringLiteral("b_aceptar"), QStringLiteral("Aceptar"));
    b_cancelar = addButton(QStringLiteral("b_cancelar"), QStringLiteral("Cancelar"));
    setButtons(b_aceptar, b_cancelar);
    connect(b_aceptar, &QPushButton::clicked, this, &movdpb_e::b_aceptar_Click);
    QWidget* order[] = {tx_codbco, tx_fech, tx_nummov, tx_monto, b_aceptar, b_cancelar};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void movdpb_e::installRules()
{
    core::upperAsTyped(tx_codbco);
    core::matchOnLeave(tx_codbco, core::MatchPolicy::FirstThreeOrEmpty);
    core::selectAllOnFocus(tx_nummov);
    core::upperAsTyped(tx_nummov);
    core::limitTyping(tx_nummov, 10);
    core::selectAllOnFocus(tx_monto);
    // No sign; points and commas as users write them ("1.234,56"), two decimals at most: a
    // text that cannot be one amount is shown as such and never sent.
    core::AmountBoxRules rules;
    rules.maxLength = 15;
    core::installMontoFilter(tx_monto, rules);
}

void movdpb_e::Form_Load()
{
    core::WaitCursor busy;
    move(px(5000), px(4000));
    tx_fech->setDateFromCode(core::workDate);
    core::Call banks(QStringLiteral("dspcdp"));
    banks.in(QStringLiteral("p1"), DataType::Char, 3, core::groupCode);
    if (!banks.run()) return;
    while (banks.next())
        tx_codbco->addItem(banks.text(QStringLiteral("codbco")) + QStringLiteral(" - ") + banks.text(QStringLiteral("nombco")));
    tx_codbco->setCurrentIndex(-1);
    tx_codbco->setEditText(QString());

    if (core::formMode != 1) {
        const movdpb* list = core::existing<movdpb>();
        const std::optional<GroupDeposit> row = list ? list->currentDeposit() : std::nullopt;
        if (row) {
            tx_codbco->setEditText(row->codbco.toString().trimmed());
            tx_fech->setDateFromCode(core::readDate(row->fecmov).value_or(QDate()));
            tx_nummov->setText(row->numero.toString().trimmed());
            fillBox(tx_monto, core::formato_monto(row->monto).trimmed(), row->monto);
        }
        for (QWidget* key : std::initializer_list<QWidget*>{tx_codbco, tx_fech, tx_nummov}) key->setEnabled(false);
    }
    setModeCaption(QStringLiteral("Depósitos Banca"));
}

void movdpb_e::b_aceptar_Click()
{
    if (!amountValid(tx_monto)) return;
    const QVariant amount = amountToSend(untouchedRaw(tx_monto), tx_monto->text());
    // A code typed and never matched (Enter pressed in the box) is matched now, so what
    // goes out is an item's code or nothing.
    const QString bank = tx_codbco->isEnabled() ? core::matchedText(tx_codbco) : tx_codbco->currentText();

    core::WaitCursor busy;
    core::Call c(QStringLiteral("actdpo"));
    c.ret(QStringLiteral("p0"), DataType::Integer)
        .in(QStringLiteral("p1"), DataType::Char, 1, QString::number(core::formMode))
        .in(QStringLiteral("p2"), DataType::Char, 10, core::sendDate(tx_fech->date()))
        .in(QStringLiteral("p3"), DataType::Char, 3, core::groupCode)
        .in(QStringLiteral("p4"), DataType::Char, 3, bank.left(3))
        .in(QStringLiteral("p5"), DataType::Char, 10, tx_nummov->text().left(10))
        .in(QStringLiteral("p6"), DataType::Double, amount);
    c.run();
    finishSave(c);
}

} // namespace banking
