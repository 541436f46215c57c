#include "reconciliation/movdlp_e.h"

#include "reconciliation/context.h"
#include "reconciliation/movdlp.h"
#include "reconciliation/movmlp_e.h"
#include "reconciliation/rows.h"

#include "core/amounts.h"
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

QString proposedDepositType(const QVariant& total)
{
    return !total.isNull() && total.toDouble() > 0 ? QStringLiteral("DP") : QStringLiteral("CH");
}

movdlp_e::movdlp_e(const DepositRow* row, QWidget* parent)
    : core::EditorDialog(QStringLiteral("Depósitos"), QStringLiteral("Framex"), QStringLiteral("Datos"), parent), row_(row)
{
    setObjectName(QStringLiteral("movdlp_e"));
    tx_codbco = addCombo(QStringLiteral("tx_codbco"), QStringLiteral("Label1"), QStringLiteral("Cuenta:"), 0, 0, 3);
    tx_tipmov = addCombo(QStringLiteral("tx_tipmov"), QStringLiteral("Label2"), QStringLiteral("Tipo:"), 1, 0);
    tx_nummov = addBox(QStringLiteral("tx_nummov"), QStringLiteral("Label3"), QStringLiteral("Número:"), 1, 1);
    tx_concep = addBox(QStringLiteral("tx_concep"), QStringLiteral("Label4"), QStringLiteral("Concepto:"), 2, 0, 3);
    tx_monto = addBox(QStringLiteral("tx_monto"), QStringLiteral("Label5"), QStringLiteral("Monto:"), 3, 0, 2);
    b_aceptar = addButton(QStringLiteral("b_aceptar"), QStringLiteral("Aceptar"));
    b_cancelar = addButton(QStringLiteral("b_cancelar"), QStringLiteral("Cancelar"));
    setButtons(b_aceptar, b_cancelar);
    setAfterSave(core::AfterSave::StayOnRefusal);

    core::upperAsTyped(tx_codbco);
    core::matchOnLeave(tx_codbco, core::MatchPolicy::FirstThreeOrEmpty);
    // The types have two letters: typed in full they stay, anything else is cleared.
    core::upperAsTyped(tx_tipmov);
    core::matchOnLeave(tx_tipmov, core::MatchPolicy::ExactOrEmpty);
    core::limitTyping(tx_nummov, 10);
    core::upperAsTyped(tx_nummov);
    core::selectAllOnFocus(tx_nummov);
    installConceptRules(tx_concep);
    installSignedAmountRules(tx_monto);
    setTabOrder(tx_codbco, tx_tipmov);
    setTabOrder(tx_tipmov, tx_nummov);
    setTabOrder(tx_nummov, tx_concep);
    setTabOrder(tx_concep, tx_monto);
    setTabOrder(tx_monto, b_aceptar);
    setTabOrder(b_aceptar, b_cancelar);
    connect(b_aceptar, &QPushButton::clicked, this, &movdlp_e::b_aceptar_Click);
}

void movdlp_e::Form_Load()
{
    core::WaitCursor busy;
    date_ = reconciliationDate;
    agency_ = selectedAgency.code;
    core::Call c(QStringLiteral("dspbco"));
    c.in(QStringLiteral("p1"), DataType::Char, 3, core::groupCode);
    if (!c.run()) return;  // both pick lists stay empty, no box is filled
    while (c.next()) {
        const QVariant code = c.field(QStringLiteral("codbco")), name = c.field(QStringLiteral("nombco"));
        if (code.isNull() || name.isNull()) continue;
        tx_codbco->addItem(code.toString() + QStringLiteral(" - ") + name.toString());
    }
    tx_tipmov->addItems({QStringLiteral("DP"), QStringLiteral("CH"), QStringLiteral("NC"), QStringLiteral("ND")});
    tx_codbco->setCurrentIndex(-1);
    tx_codbco->setEditText(QString());
    if (core::formMode == 1 || !row_) {
        const QVariant total = selectedAgency.total;
        setComboText(tx_tipmov, proposedDepositType(total));
        tx_concep->setText(QStringLiteral("AGENCIA #") + agency_);
        fillBox(tx_monto, total.isNull() ? QStringLiteral("0") : figureText(total), total);
    } else {
        tx_codbco->setEditText(row_->accountText.trimmed());
        setComboText(tx_tipmov, row_->typeText.trimmed());
        tx_nummov->setText(row_->numberText.trimmed());
        tx_concep->setText(row_->concep.trimmed());
        fillBox(tx_monto, row_->montoText.trimmed(), row_->monto);
        oldBank_ = row_->codbco;
        oldType_ = row_->tipmov;
        oldNumber_ = row_->nummov;
    }
    setModeCaption(QStringLiteral("Depósitos"));
    tx_codbco->setFocus();
}

void movdlp_e::b_aceptar_Click()
{
    // The amount: exactly what was filled in while the box is untouched.
    QVariant amount = untouchedRaw(tx_monto);
    if (amount.isNull()) {
        bool ok = false;
        const QString units = core::typedAmountUnits(tx_monto->text(), &ok);
        if (ok) amount = units.toDouble();
    }
    if (amount.isNull() || amount.toDouble() == 0) {
        ui::message(core::notice::invalidAmount, ui::Icon::Warning);
        return;
    }
    // The pick lists are matched as on leaving them: an unmatched code goes out empty.
    const QString bank = core::matchedText(tx_codbco).left(3);
    const QString type = core::matchedText(tx_tipmov).left(2);
    const QString number = tx_nummov->text().left(10);

    auto saveCall = [&](const QString& op) {
        auto c = std::make_unique<core::Call>(QStringLiteral("actmbc"));
        c->ret()
            .in(QStringLiteral("p1"), DataType::Char, 1, op)
            .in(QStringLiteral("p2"), DataType::Char, 3, core::groupCode)
            .in(QStringLiteral("p3"), DataType::Char, 3, bank)
            .in(QStringLiteral("p4"), DataType::Char, 10, core::sendDate(date_))
            .in(QStringLiteral("p5"), DataType::Char, 2, type)
            .in(QStringLiteral("p6"), DataType::Char, 10, number)
            .in(QStringLiteral("p7"), DataType::Char, 50, tx_concep->text().left(50))
            .in(QStringLiteral("p8"), DataType::Double, amount.toDouble())
            .in(QStringLiteral("p9"), DataType::Char, 3, agency_);
        return c;
    };
    const core::OutcomeTable insertOutcomes = {{1, core::notice::incompleteData, ui::Icon::Warning},
                                               {2, core::notice::recordExists, ui::Icon::Warning}};

    if (core::formMode == 1 || !row_) {
        auto c = saveCall(QStringLiteral("1"));
        c->run();
        setOutcomes(insertOutcomes);
        finishSave(*c);
        return;
    }
    const bool keyChanged = bank != oldBank_.toString().left(3) || type != oldType_.toString().left(2)
        || number.trimmed() != oldNumber_.toString().trimmed();
    if (!keyChanged) {
        auto c = saveCall(QStringLiteral("2"));
        c->run();
        setOutcomes({{1, core::notice::incompleteData, ui::Icon::Warning}});
        finishSave(*c);
        return;
    }
    // A changed key: the new movement, then the old one's deletion, in one transaction.
    QString refusal;
    const bool saved = core::runInTransaction([&] {
        auto insert = saveCall(QStringLiteral("1"));
        if (!insert->run()) return false;
        const QVariant answer = insert->returnValue();
        const int code = answer.isNull() ? 0 : answer.toInt();
        if (code == 1) refusal = core::notice::incompleteData;
        if (code == 2) refusal = core::notice::recordExists;
        if (!refusal.isEmpty()) return false;
        core::Call del(QStringLiteral("actmbc"));
        del.ret()
            .in(QStringLiteral("p1"), DataType::Char, 1, QStringLiteral("3"))
            .in(QStringLiteral("p2"), DataType::Char, 3, core::groupCode)
            .in(QStringLiteral("p3"), DataType::Char, 3, oldBank_)
            .in(QStringLiteral("p4"), DataType::Char, 10, core::sendDate(date_))
            .in(QStringLiteral("p5"), DataType::Char, 2, oldType_)
            .in(QStringLiteral("p6"), DataType::Char, 10, oldNumber_)
            .in(QStringLiteral("p7"), DataType::Char, 50, QString())
            .in(QStringLiteral("p8"), DataType::Double, 0.0)
            .in(QStringLiteral("p9"), DataType::Char, 3, QString());
        if (!del.run()) return false;
        if (del.returnValue().isNull() || del.returnValue().toInt() != 0) {
            refusal = core::notice::incompleteData;  // a deposit is never counted twice
            return false;
        }
        return true;
    });
    if (saved || core::connectionLost == 1) {
        accept();
        return;
    }
    if (!refusal.isEmpty()) {
        ui::setWaitCursor(false);
        ui::message(refusal, ui::Icon::Warning);
    }
}

} // namespace reconciliation
