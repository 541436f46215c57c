#include "operations/movblo_e.h"

#include "core/amounts.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/inputfilters.h"
#include "core/inputrules.h"
#include "core/listwindow.h"
#include "core/look.h"
#include "core/notices.h"
#include "core/signos.h"
#include "core/waitcursor.h"
#include "core/windows.h"
#include "operations/blockrows.h"
#include "operations/movblo.h"
#include "platform/ui/ui.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace operations {

using core::px;
using db::DataType;

movblo_e::movblo_e(QWidget* parent)
    : core::EditorDialog(QStringLiteral("Bloqueos"), QStringLiteral("Framex"), QStringLiteral("Datos"), parent)
{
    setObjectName(QStringLiteral("movblo_e"));
    lista = new QListWidget(frame());
    lista->setObjectName(QStringLiteral("lista"));
    core::noKeyboardSearch(lista);
    lista->setFixedSize(px(4890), px(2700));
    placeUnlabelled(lista, 0, 0, 4);

    tx_numero = addCombo(QStringLiteral("tx_numero"), QStringLiteral("Label3"), QStringLiteral("Número:"), 1, 0, 2);
    tx_signo = addCombo(QStringLiteral("tx_signo"), QStringLiteral("Label5"), QStringLiteral("Signo:"), 1, 2, 2);
    tx_monto = addBox(QStringLiteral("tx_monto"), QStringLiteral("Label2"), QStringLiteral("Monto:"), 2, 0, 2);
    tx_factor = addBox(QStringLiteral("tx_factor"), QStringLiteral("Label4"), QStringLiteral("Factor:"), 3, 0, 2);
    Label3 = findChild<QLabel*>(QStringLiteral("Label3"));
    Label5 = findChild<QLabel*>(QStringLiteral("Label5"));
    Label2 = findChild<QLabel*>(QStringLiteral("Label2"));
    Label4 = findChild<QLabel*>(QStringLiteral("Label4"));
    for (QLabel* label : {Label3, Label5, Label2, Label4})
        if (label) core::keepDisabledCaptionReadable(label);
    b_aceptar = addButton(QStringLiteral("b_aceptar"), QStringLiteral("Aceptar"));
    b_cancelar = addButton(QStringLiteral("b_cancelar"), QStringLiteral("Cancelar"));
    setButtons(b_aceptar, b_cancelar);

    core::makePickList(tx_numero);
    core::makePickList(tx_signo);
    core::upperAsTyped(tx_signo);
    core::matchOnLeave(tx_signo, core::MatchPolicy::ExactOrEmpty);
    // The combo box gets the keys and the focus and hands them to its line edit.
    core::selectAllOnFocus(tx_numero);
    core::upperOnLeave(tx_numero);
    core::digitsOnly(tx_numero, QStringLiteral("*"));
    core::limitTyping(tx_numero, numberLength_);
    core::installQuotaBox(tx_monto);
    core::installFactorBox(tx_factor);

    connect(lista, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!checking_) lista_ItemCheck(item);
    });
    connect(b_aceptar, &QPushButton::clicked, this, &movblo_e::b_aceptar_Click);
    connect(b_cancelar, &QPushButton::clicked, this, &movblo_e::b_cancelar_Click);
    setTabOrder(lista, tx_numero);
    setTabOrder(tx_numero, tx_signo);
    setTabOrder(tx_signo, tx_monto);
    setTabOrder(tx_monto, tx_factor);
    setTabOrder(tx_factor, b_aceptar);
    setTabOrder(b_aceptar, b_cancelar);
}

void movblo_e::setBoxEnabled(QWidget* box, QLabel* label, bool on)
{
    box->setEnabled(on);
    if (label) label->setEnabled(on);
}

void movblo_e::Form_Load()
{
    core::WaitCursor busy;
    tx_signo->clear();
    for (const QString& name : core::zodiacNames) tx_signo->addItem(name);
    tx_signo->addItem(QStringLiteral("Todos"));
    tx_signo->setCurrentIndex(-1);
    tx_signo->setEditText(QString());

    core::Call c(QStringLiteral("dsplox"));
    if (!c.run()) return;  // the check list stays empty, the caption "Bloqueos"
    choices_.clear();
    choices_.push_back({QStringLiteral("TODAS"), QString(), 1, 1, 1, 1, 0});
    while (c.next()) {
        LotteryChoice l;
        l.code = c.text(QStringLiteral("codlot"));
        l.name = c.text(QStringLiteral("nomlot"));
        l.stazod = c.field(QStringLiteral("stazod")).toInt();
        l.stasim = c.field(QStringLiteral("stasim")).toInt();
        l.stamor = c.field(QStringLiteral("stamor")).toInt();
        l.stadbl = c.field(QStringLiteral("stadbl")).toInt();
        l.codsim = c.field(QStringLiteral("codsim")).toInt();
        choices_.push_back(l);
    }
    checking_ = true;
    lista->clear();
    for (const auto& l : choices_) {
        const QString name = l.name.trimmed();
        auto* item = new QListWidgetItem(name.isEmpty() ? l.code.trimmed() : l.code.trimmed() + QStringLiteral(" - ") + name, lista);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    checking_ = false;
    setBoxEnabled(tx_monto, Label2, false);
    setBoxEnabled(tx_factor, Label4, false);
    setBoxEnabled(tx_numero, Label3, false);
    setBoxEnabled(tx_signo, Label5, false);
    setModeCaption(QStringLiteral("Bloqueos"));
}

void movblo_e::lista_ItemCheck(QListWidgetItem* item)
{
    const int remembered = lista->currentRow();
    const int index = lista->row(item);
    if (index < 0 || index >= int(choices_.size())) return;
    if (item->checkState() == Qt::Checked) {
        checking_ = true;
        const int kind = choices_[size_t(index)].kind();
        for (int i = 0; i < lista->count(); ++i)
            if (i != index && lista->item(i)->checkState() == Qt::Checked && choices_[size_t(i)].kind() != kind)
                lista->item(i)->setCheckState(Qt::Unchecked);
        checking_ = false;
    }
    if (remembered != lista->count() - 1) lista->setCurrentRow(remembered + 1);

    bool any = false, signs = false;
    int symbols = 0, kind = 0;
    for (int i = 0; i < lista->count(); ++i) {
        if (lista->item(i)->checkState() != Qt::Checked) continue;
        const auto& l = choices_[size_t(i)];
        any = true;
        signs = signs || l.stazod == 1;
        symbols = std::max(symbols, l.codsim);
        kind = l.kind();
    }
    tx_numero->clear();
    tx_numero->setEditText(QString());
    setBoxEnabled(tx_numero, Label3, false);
    setBoxEnabled(tx_signo, Label5, false);
    setBoxEnabled(tx_monto, Label2, false);
    setBoxEnabled(tx_factor, Label4, false);
    if (!any) return;
    setBoxEnabled(tx_monto, Label2, true);
    setBoxEnabled(tx_factor, Label4, true);
    for (int n = 0; n <= 99; ++n) {
        const QString number = n == 0 ? QStringLiteral("0") : core::rellenar_izq(QVariant(QString::number(n)), 2, QStringLiteral("0"));
        const QString name = core::nombre_simbolo(symbols, number).trimmed();
        if (!name.isEmpty()) tx_numero->addItem(number + QStringLiteral("-") + name);
    }
    tx_numero->setCurrentIndex(-1);
    tx_numero->setEditText(QString());
    setBoxEnabled(tx_numero, Label3, true);
    numberLength_ = blockNumberLength(kind);
    core::limitTyping(tx_numero, numberLength_);
    if (kind != 2 && kind != 4 && signs) setBoxEnabled(tx_signo, Label5, true);
}

void movblo_e::b_aceptar_Click()
{
    std::vector<QString> lotteries;
    for (int i = 0; i < lista->count(); ++i)
        if (lista->item(i)->checkState() == Qt::Checked) lotteries.push_back(blockLotteryCode(lista->item(i)->text()));
    const QString number = composeBlockNumber(tx_numero->currentText(), tx_signo->isEnabled(), tx_signo->currentText());
    // Only a factor the box could hold is sent, whatever reached the box.
    if (!core::factorTextValid(tx_factor->text())) {
        ui::message(core::notice::invalidFactor, ui::Icon::Warning);
        tx_factor->setFocus();
        return;
    }
    const qint64 amount = core::leer_monto(QVariant(tx_monto->text())).toLongLong();
    const qint64 factor = factorToSend(tx_factor->text());
    if (!lotteries.empty()) {
        core::runInTransaction([&] {
            for (const QString& lottery : lotteries) {
                core::Call ins(QStringLiteral("actblv"));
                ins.ret(QStringLiteral("p0"), DataType::BigInt)
                    .in(QStringLiteral("p1"), DataType::Char, 1, QStringLiteral("1"))
                    .in(QStringLiteral("p2"), DataType::Char, 3, core::groupCode)
                    .in(QStringLiteral("p3"), DataType::Char, 3, lottery)
                    .in(QStringLiteral("p4"), DataType::Char, 6, number)
                    .in(QStringLiteral("p5"), DataType::BigInt, amount)
                    .in(QStringLiteral("p6"), DataType::BigInt, factor);
                if (!ins.run()) return false;
            }
            return true;
        });
    }
    if (movblo* list = core::existing<movblo>()) list->x_datos();
    tx_numero->setEditText(QString());
    tx_numero->setFocus();
}

void movblo_e::b_cancelar_Click() { reject(); }

} // namespace operations
