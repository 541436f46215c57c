#include "banking/movbco_e.h"

#include "banking/movbco.h"

#include "core/amounts.h"
#include "core/dates.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/inputfilters.h"
#include "core/inputrules.h"
#include "core/look.h"
#include "core/notices.h"
#include "core/waitcursor.h"
#include "core/windows.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace banking {

namespace {
using core::px;
using db::DataType;

// An insert answers 1 and 2; an update is refused only by 1.
const core::OutcomeTable kInsertOutcomes = {{1, core::notice::incompleteData, ui::Icon::Warning},
                                            {2, core::notice::recordExists, ui::Icon::Warning}};
const core::OutcomeTable kUpdateOutcomes = {{1, core::notice::incompleteData, ui::Icon::Warning}};
} // namespace

movbco_e::movbco_e(QWidget* parent)
    : core::EditorDialog(QStringLiteral("Movimientos Bancarios"), QStringLiteral("Frame1"), QStringLiteral("Datos"), parent)
{
    setObjectName(QStringLiteral("movbco_e"));
    buildLayout();
    installRules();
    setAfterSave(core::AfterSave::StayOnRefusal);
}

void movbco_e::buildLayout()
{
    tx_codbco = addCombo(QStringLiteral("tx_codbco"), QStringLiteral("Label1"), QStringLiteral("Cuenta:"), 0, 0, 3);
    tx_tipmov = addCombo(QStringLiteral("tx_tipmov"), QStringLiteral("Label2"), QStringLiteral("Tipo:"), 1, 0);
    tx_nummov = addBox(QStringLiteral("tx_nummov"), QStringLiteral("Label3"), QStringLiteral("Número:"), 1, 1);
    tx_concep = addBox(QStringLiteral("tx_concep"), QStringLiteral("Label4"), QStringLiteral("Concepto:"), 2, 0, 3);
    tx_monto = addBox(QStringLiteral("tx_monto"), QStringLiteral("Label5"), QStringLiteral("Monto:"), 3, 0);
    tx_codven = addCombo(QStringLiteral("tx_codven"), QStringLiteral("Label6"), QStringLiteral("Agencia:"), 4, 0, 3);
    b_aceptar = addButton(QStringLiteral("b_aceptar"), QStringLiteral("Aceptar"));
    b_cancelar = addButton(QStringLiteral("b_cancelar"), QStringLiteral("Cancelar"));
    setButtons(b_aceptar, b_cancelar);
    connect(b_aceptar, &QPushButton::clicked, this, &movbco_e::b_aceptar_Click);
    QWidget* order[] = {tx_codbco, tx_tipmov, tx_nummov, tx_concep, tx_monto, tx_codven, b_aceptar, b_cancelar};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void movbco_e::installRules()
{
    for (QComboBox* box : {tx_codbco, tx_tipmov, tx_codven}) core::upperAsTyped(box);
    core::matchOnLeave(tx_codbco, core::MatchPolicy::FirstThreeOrEmpty);
    core::matchOnLeave(tx_codven, core::MatchPolicy::FirstThreeOrEmpty);
    // The type's items are two-letter codes: only a text that is one of them matches.
    core::matchOnLeave(tx_tipmov, core::MatchPolicy::ExactOrEmpty);
    core::selectAllOnFocus(tx_nummov);
    core::upperAsTyped(tx_nummov);
    core::limitTyping(tx_nummov, 10);
    core::selectAllOnFocus(tx_concep);
    core::upperAsTyped(tx_concep);
    core::upperOnLeave(tx_concep);
    core::limitTyping(tx_concep, 50);
    core::selectAllOnFocus(tx_monto);
    core::AmountBoxRules rules;
    rules.swallowCaretKeys = true;
    rules.maxLength = 15;
    core::installMontoFilter(tx_monto, rules);
}

void movbco_e::Form_Load()
{
    core::WaitCursor busy;
    move(px(3000), px(2500));
    const movbco* list = core::existing<movbco>();
    // Modificar works on the date of the rows shown, Incluir on the picked one.
    if (list) movementDate_ = core::formMode == 1 ? list->pickedDate() : list->rowsDate();

    core::Call banks(QStringLiteral("dspbco"));
    banks.in(QStringLiteral("p1"), DataType::Char, 3, core::groupCode);
    if (!banks.run()) return;
    while (banks.next())
        tx_codbco->addItem(banks.text(QStringLiteral("codbco")) + QStringLiteral(" - ") + banks.text(QStringLiteral("nombco")));
    core::Call agencies(QStringLiteral("dsgvev"));
    agencies.in(QStringLiteral("p1"), DataType::Char, 3, core::groupCode);
    if (!agencies.run()) return;
    while (agencies.next())
        tx_codven->addItem(agencies.text(QStringLiteral("codven")) + QStringLiteral(" - ")
                           + agencies.text(QStringLiteral("nomven")));
    tx_tipmov->addItems(movementTypes());
    for (QComboBox* box : {tx_codbco, tx_tipmov, tx_codven}) {
        box->setCurrentIndex(-1);
        box->setEditText(QString());
    }

    if (core::formMode != 1) {
        const std::optional<BankMovement> row = list ? list->currentMovement() : std::nullopt;
        if (row) {
            setComboText(tx_codbco, codeAndShortName(row->codbco, row->nombco).trimmed());
            setComboText(tx_tipmov, row->tipmov.toString().trimmed());
            tx_nummov->setText(row->nummov.toString().trimmed());
            tx_concep->setText(row->concep.toString().trimmed());
            fillBox(tx_monto, core::formato_monto(row->monto).trimmed(), row->monto);
            setComboText(tx_codven, codeAndShortName(row->codven, row->nomven).trimmed());
            oldKey_ = movementKeyOf(row->codbco.toString(), row->tipmov.toString().trimmed(), row->nummov.toString());
        }
    }
    setModeCaption(QStringLiteral("Movimientos Bancarios"));
}

void movbco_e::fillSave(core::Call& c, const QString& op, const QVariant& amount) const
{
    c.ret(QStringLiteral("p0"), DataType::Integer)
        .in(QStringLiteral("p1"), DataType::Char, 1, op)
        .in(QStringLiteral("p2"), DataType::Char, 3, core::groupCode)
        .in(QStringLiteral("p3"), DataType::Char, 3, tx_codbco->currentText().left(3))
        .in(QStringLiteral("p4"), DataType::Char, 10, core::sendDate(movementDate_))
        .in(QStringLiteral("p5"), DataType::Char, 2, tx_tipmov->currentText().left(2))
        .in(QStringLiteral("p6"), DataType::Char, 10, tx_nummov->text().left(10))
        .in(QStringLiteral("p7"), DataType::Char, 50, tx_concep->text().left(50))
        .in(QStringLiteral("p8"), DataType::Double, amount)
        .in(QStringLiteral("p9"), DataType::Char, 3, tx_codven->currentText().left(3));
}

void movbco_e::b_aceptar_Click()
{
    if (!amountValid(tx_monto)) return;
    // An amount left as it was filled saves exactly what was stored.
    const QVariant amount = amountToSend(untouchedRaw(tx_monto), tx_monto->text());
    for (QComboBox* box : {tx_codbco, tx_tipmov, tx_codven}) core::matchItem(box);

    core::WaitCursor busy;
    const bool insert = core::formMode == 1;
    const MovementKey key = movementKeyOf(tx_codbco->currentText(), tx_tipmov->currentText(), tx_nummov->text());
    if (!insert && key != oldKey_) {
        saveKeyChange(amount);
        return;
    }
    core::Call c(QStringLiteral("actmbc"));
    fillSave(c, insert ? QStringLiteral("1") : QStringLiteral("2"), amount);
    c.run();
    setOutcomes(insert ? kInsertOutcomes : kUpdateOutcomes);
    finishSave(c);
}

void movbco_e::saveKeyChange(const QVariant& amount)
{
    // The new key's insert and the old key's delete are one save: when either is refused
    // nothing changes, so one movement never becomes two.
    QVariant inserted, deleted;
    const bool saved = core::runInTransaction([&] {
        core::Call ins(QStringLiteral("actmbc"));
        fillSave(ins, QStringLiteral("1"), amount);
        if (!ins.run()) return false;
        inserted = ins.returnValue();
        if (inserted.toInt() == 1 || inserted.toInt() == 2) return false;
        core::Call del(QStringLiteral("actmbc"));
        del.ret(QStringLiteral("p0"), DataType::Integer)
            .in(QStringLiteral("p1"), DataType::Char, 1, QStringLiteral("3"))
            .in(QStringLiteral("p2"), DataType::Char, 3, core::groupCode)
            .in(QStringLiteral("p3"), DataType::Char, 3, oldKey_.bank)
            .in(QStringLiteral("p4"), DataType::Char, 10, core::sendDate(movementDate_))
            .in(QStringLiteral("p5"), DataType::Char, 2, oldKey_.type)
            .in(QStringLiteral("p6"), DataType::Char, 10, oldKey_.number)
            .in(QStringLiteral("p7"), DataType::Char, 50, QString())
            .in(QStringLiteral("p8"), DataType::Double, 0.0)
            .in(QStringLiteral("p9"), DataType::Char, 3, QString());
        if (!del.run()) return false;
        deleted = del.returnValue();
        return !deleted.isNull() && deleted.toInt() == 0;
    });
    if (saved || core::connectionLost != 0) {
        accept();
        return;
    }
    ui::setWaitCursor(false);
    ui::message(inserted.toInt() == 2 ? core::notice::recordExists : core::notice::incompleteData, ui::Icon::Warning);
}

} // namespace banking
