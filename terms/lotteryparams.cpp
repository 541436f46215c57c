#include "terms/lotteryparams.h"

#include "agencies/ctaven.h"
#include "core/amounts.h"
#include "core/dbcall.h"
#include "core/editor.h"
#include "core/globals.h"
#include "core/listwindow.h"
#include "core/look.h"
#include "core/notices.h"
#include "platform/ui/ui.h"
#include "terms/lotteryparamseditor.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace terms {

namespace {

using core::px;
using db::DataType;

const QStringList kSetFields = {QStringLiteral("comtpl"), QStringLiteral("comter"), QStringLiteral("comzod"),
                                QStringLiteral("comtrz"), QStringLiteral("cuptpl"), QStringLiteral("cupter"),
                                QStringLiteral("cupzod"), QStringLiteral("cuptrz"), QStringLiteral("pretpl"),
                                QStringLiteral("pretpx"), QStringLiteral("preter"), QStringLiteral("preapx"),
                                QStringLiteral("prezod"), QStringLiteral("pretrz")};
const QStringList kValueCaptions = {QStringLiteral("Com/Tpl"), QStringLiteral("Com/Ter"), QStringLiteral("Com/TpZ"),
                                    QStringLiteral("Com/TrZ"), QStringLiteral("Cup/Tpl"), QStringLiteral("Cup/Ter"),
                                    QStringLiteral("Cup/TpZ"), QStringLiteral("Cup/TrZ"), QStringLiteral("Pre/Tpl"),
                                    QStringLiteral("Pre/Tp2"), QStringLiteral("Pre/Ter"), QStringLiteral("Pre/Tr2"),
                                    QStringLiteral("Pre/Tpz"), QStringLiteral("Pre/Trz")};

QString cellText(int cell, const QVariant& value)
{
    if (cell == kModeCell) return payModeCell(value);
    if (isCommission(cell)) return commissionText(value);
    if (isQuota(cell)) return quotaText(value);
    return prizeText(value);
}

bool untouched(const ParamRow& row, int cell) { return row.cells[cell] == row.loaded[cell] && !row.raw[cell].isNull(); }

// An edited quota as stored units; an unreadable text keeps the delivered value.
qint64 quotaToSave(const ParamRow& row, int cell)
{
    const QString text = row.cells[cell].trimmed();
    if (text.isEmpty()) return 0;
    bool ok = false;
    const QString units = core::leer_monto(QVariant(text), &ok);
    bool isNumber = false;
    const qint64 v = units.toLongLong(&isNumber);
    if (ok && isNumber) return v;
    return row.raw[cell].isNull() ? 0 : row.raw[cell].toLongLong();
}

} // namespace

bool isCommission(int cell) { return cell >= 0 && cell < 4; }
bool isQuota(int cell) { return cell >= 4 && cell < 8; }
bool isPrize(int cell) { return cell >= 8 && cell < kSetSize; }

QString commissionText(const QVariant& value)
{
    if (value.isNull()) return QString();
    return core::decimalText(value.toDouble());
}

QString quotaText(const QVariant& value)
{
    if (value.isNull() || core::SYSTEM_MOD == 0) return QString();
    return core::decimalText(value.toDouble() / core::SYSTEM_MOD);
}

QString prizeText(const QVariant& value)
{
    if (value.isNull()) return QString();
    return value.toString();
}

QString payModeCell(const QVariant& pagven)
{
    if (pagven.isNull()) return QString();
    return agencies::payModeText(pagven);
}

QString payModeCode(const QString& text)
{
    const qsizetype i = agencies::payModeTexts().indexOf(text.trimmed());
    return QString::number(i >= 0 ? i + 1 : 1);
}

ParamRow paramRowFromAnswer(core::Call& c, ParamsOwner owner)
{
    ParamRow row;
    row.code = c.text(QStringLiteral("codlot"));
    row.name = c.text(QStringLiteral("nomlot"));
    const int cells = owner == ParamsOwner::Agency ? kSetSize + 1 : kSetSize;
    for (int i = 0; i < cells; ++i) {
        const QVariant v = c.field(i < kSetSize ? kSetFields[i] : QStringLiteral("pagven"));
        row.raw << v;
        row.cells << cellText(i, v);
    }
    row.loaded = row.cells;
    const QVariant status = c.field(QStringLiteral("stasrt"));
    row.ticked = !status.isNull() && status.toLongLong() == 0;
    return row;
}

void applySelection(std::vector<ParamRow>& rows, const std::vector<bool>& selected, int current, const QStringList& boxes,
                    const std::vector<bool>& enabled)
{
    bool any = false;
    for (size_t r = 0; r < rows.size(); ++r) any = any || (r < selected.size() && selected[r]);
    for (size_t r = 0; r < rows.size(); ++r) {
        const bool target = any ? (r < selected.size() && selected[r]) : int(r) == current;
        if (!target) continue;
        ParamRow& row = rows[r];
        for (int i = 0; i < row.cells.size() && i < boxes.size(); ++i)
            if (size_t(i) < enabled.size() && enabled[size_t(i)]) row.cells[i] = boxes[i].trimmed();
    }
}

bool rowToBeSent(const ParamRow& row)
{
    if (!row.ticked) return true;
    for (const QString& cell : row.cells)
        if (!cell.trimmed().isEmpty()) return true;
    return false;
}

ParamRowCall paramRowCall(const ParamRow& row)
{
    ParamRowCall call;
    call.code = row.code;
    for (int i = 0; i < 4; ++i)
        call.commissions[size_t(i)] = untouched(row, i) ? row.raw[i].toDouble() : core::leadingNumber(row.cells[i].trimmed());
    for (int i = 4; i < 8; ++i) call.quotas[size_t(i - 4)] = untouched(row, i) ? row.raw[i].toLongLong() : quotaToSave(row, i);
    for (int i = 8; i < kSetSize; ++i) {
        const double v = untouched(row, i) ? row.raw[i].toDouble() : core::leadingNumber(row.cells[i].trimmed());
        call.prizes[size_t(i - 8)] = std::isfinite(v) ? qint64(std::trunc(v)) : 0;
    }
    if (row.cells.size() > kModeCell) {
        const QString stored = row.raw[kModeCell].toString().trimmed();
        call.payMode = untouched(row, kModeCell) && stored.size() <= 1 ? stored : payModeCode(row.cells[kModeCell]);
    }
    call.status = row.ticked ? 0 : 1;
    return call;
}

// ---------------------------------------------------------------- the list window

LotteryParamsList::LotteryParamsList(ParamsOwner owner, QWidget* parent)
    : core::ModalList(QStringLiteral("Parámetros Loterías"), parent), owner_(owner)
{
    buildLayout();
}

void LotteryParamsList::buildLayout()
{
    Label1 = core::makeLabel(QStringLiteral("Label1"),
                             owner_ == ParamsOwner::Agency ? QStringLiteral("Agencia:") : QStringLiteral("Plexa:"), this);
    Label1->setFixedWidth(px(900));
    tx_vend = core::makeBox(QStringLiteral("tx_vend"), this, true);
    tx_vend->setFocusPolicy(Qt::NoFocus);
    tx_vend->setFixedWidth(px(4000));
    lista = core::makeFlatList(this);
    lista->setAllColumnsShowFocus(true);
    lista->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lista->setSelectionBehavior(QAbstractItemView::SelectRows);
    lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lista->setMinimumSize(px(11400), px(3700));
    lista->header()->setSectionsMovable(false);
    core::onListDoubleClick(lista, [this] { lista_DblClick(); });
    b_modificar = core::makeButton(QStringLiteral("b_modificar"), QStringLiteral("Modificar"), this, core::AutoDefault::Off);
    b_salir = core::makeButton(QStringLiteral("b_salir"), QStringLiteral("Salir"), this, core::AutoDefault::Off);
    setDefaultButton(b_modificar);
    setCancelButton(b_salir);
    setActionButtons({b_modificar});
    checks_ = new core::CheckColumn(lista, 0);

    auto* top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addWidget(tx_vend);
    top->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(b_modificar);
    bottom->addWidget(b_salir);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(lista);
    outer->addLayout(bottom);
    setTabOrder(lista, b_modificar);
    setTabOrder(b_modificar, b_salir);

    connect(b_modificar, &QPushButton::clicked, this, &LotteryParamsList::b_modificar_Click);
    connect(b_salir, &QPushButton::clicked, this, &LotteryParamsList::b_salir_Click);
    // Only the user's ticks count as changes, never the load's.
    connect(checks_, &core::CheckColumn::tickedByUser, this, &LotteryParamsList::lista_ItemCheck);
    connect(checks_, &core::CheckColumn::toggledAll, this, &LotteryParamsList::lista_ItemCheck);
}

void LotteryParamsList::addColumns()
{
    QStringList captions = {QStringLiteral("Codigo"), QStringLiteral("Nombre")};
    captions += kValueCaptions;
    if (owner_ == ParamsOwner::Agency) captions << QStringLiteral("Forma de Pago");
    lista->clear();
    lista->setColumnCount(int(captions.size()));
    lista->setHeaderLabels(captions);
    // The code beside its check box, whole.
    lista->setColumnWidth(0, px(680) + lista->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 8);
    lista->setColumnWidth(1, px(2540));
    for (int c = kFirstValueColumn; c < kFirstValueColumn + kSetSize; ++c) {
        lista->setColumnWidth(c, px(900));
        lista->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    }
    if (owner_ == ParamsOwner::Agency) lista->setColumnWidth(kFirstValueColumn + kModeCell, px(1400));
}

void LotteryParamsList::load(const QString& ownerText, const QString& code)
{
    move(px(owner_ == ParamsOwner::Agency ? 1350 : 1000), px(2800));
    tx_vend->setText(ownerText);
    code_ = code;
    addColumns();
    paramsEdited = false;
    checksChanged = false;
    cargar_loterias();
    lista->setFocus();
}

void LotteryParamsList::cargar_loterias()
{
    core::Call c(owner_ == ParamsOwner::Agency ? QStringLiteral("dsppve") : QStringLiteral("dspppl"));
    c.in(QStringLiteral("p1"), DataType::Char, 3, code_);
    if (code_.isEmpty() || !c.run()) {
        // Lost (or nothing to load): an empty list that can only be left.
        b_modificar->setEnabled(false);
        return;
    }
    checks_->resetToggle();
    std::vector<ParamRow> rows;
    while (c.next()) rows.push_back(paramRowFromAnswer(c, owner_));
    setRows(rows);
    core::fitNameColumn(lista, {.column = 1, .wide = 2200, .narrow = 1950, .fit = 15}, int(rows.size()));
}

void LotteryParamsList::writeRow(QTreeWidgetItem* item, const ParamRow& row)
{
    item->setText(0, row.code);
    item->setText(1, row.name);
    for (int i = 0; i < row.cells.size(); ++i) {
        const int column = kFirstValueColumn + i;
        item->setText(column, row.cells[i]);
        core::setRawValue(item, column, row.raw.value(i));
        item->setData(column, core::LoadedTextRole, row.loaded.value(i));
        if (i < kSetSize) item->setTextAlignment(column, Qt::AlignCenter);
    }
    checks_->setChecked(item, row.ticked);
}

void LotteryParamsList::setRows(const std::vector<ParamRow>& rows)
{
    const bool fresh = lista->topLevelItemCount() != int(rows.size());
    if (fresh) lista->clear();
    for (size_t r = 0; r < rows.size(); ++r) {
        QTreeWidgetItem* item = fresh ? new QTreeWidgetItem(lista) : lista->topLevelItem(int(r));
        if (fresh) {
            checks_->setCheckable(item, rows[r].ticked);
            core::setRowIndex(item, int(r));
        }
        writeRow(item, rows[r]);
    }
}

std::vector<ParamRow> LotteryParamsList::rows() const
{
    std::vector<ParamRow> out;
    const int cells = owner_ == ParamsOwner::Agency ? kSetSize + 1 : kSetSize;
    for (int r = 0; r < lista->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* item = lista->topLevelItem(r);
        ParamRow row;
        row.code = item->text(0);
        row.name = item->text(1);
        for (int i = 0; i < cells; ++i) {
            const int column = kFirstValueColumn + i;
            row.cells << item->text(column);
            row.raw << core::rawValue(item, column);
            row.loaded << item->data(column, core::LoadedTextRole).toString();
        }
        row.ticked = core::CheckColumn::isChecked(item);
        out.push_back(row);
    }
    return out;
}

std::vector<bool> LotteryParamsList::selection() const
{
    std::vector<bool> out;
    for (int r = 0; r < lista->topLevelItemCount(); ++r) out.push_back(lista->topLevelItem(r)->isSelected());
    return out;
}

int LotteryParamsList::currentRow() const
{
    QTreeWidgetItem* item = lista->currentItem();
    return item ? lista->indexOfTopLevelItem(item) : -1;
}

void LotteryParamsList::b_modificar_Click()
{
    if (lista->topLevelItemCount() == 0) {
        ui::message(core::notice::noRowsToModify, ui::Icon::Information);
        lista->setFocus();
        return;
    }
    const std::vector<bool> remembered = selection();
    if (!lista->currentItem()) {
        // The editor shows the current row: the first selected one, else the first.
        int first = 0;
        for (size_t r = 0; r < remembered.size(); ++r)
            if (remembered[r]) {
                first = int(r);
                break;
            }
        lista->setCurrentItem(lista->topLevelItem(first), 0, QItemSelectionModel::NoUpdate);
    }
    runEditor();
    for (int r = 0; r < lista->topLevelItemCount() && size_t(r) < remembered.size(); ++r) {
        QTreeWidgetItem* item = lista->topLevelItem(r);
        item->setSelected(remembered[size_t(r)]);
        if (remembered[size_t(r)]) lista->scrollToItem(item);
    }
    lista->setFocus();
}

void LotteryParamsList::lista_DblClick() { b_modificar_Click(); }

void LotteryParamsList::lista_ItemCheck() { checksChanged = true; }

void LotteryParamsList::b_salir_Click()
{
    if (paramsEdited || checksChanged) {
        if (!grabar_loterias()) {
            // Nothing was stored: the edits stay for another "Salir" once the server answers.
            b_modificar->setEnabled(false);
            return;
        }
        paramsEdited = false;
        checksChanged = false;
    }
    accept();
}

bool LotteryParamsList::grabar_loterias()
{
    const bool agency = owner_ == ParamsOwner::Agency;
    const std::vector<ParamRow> all = rows();
    return core::runInTransaction([&] {
        core::Call c(agency ? QStringLiteral("actpve") : QStringLiteral("actppl"));
        c.in(QStringLiteral("p1"), DataType::Char, 1, QStringLiteral("3"))
            .in(QStringLiteral("p2"), DataType::Char, 3, code_)
            .in(QStringLiteral("p3"), DataType::Char, 3, QVariant());
        for (int i = 4; i <= 7; ++i) c.in(QStringLiteral("p%1").arg(i), DataType::Double, QVariant());
        for (int i = 8; i <= 17; ++i) c.in(QStringLiteral("p%1").arg(i), DataType::BigInt, QVariant());
        if (agency) c.in(QStringLiteral("p18"), DataType::Char, 1, QVariant());
        const QString statusName = agency ? QStringLiteral("p19") : QStringLiteral("p18");
        c.in(statusName, DataType::Integer, QVariant());
        if (!c.run()) return false;

        c.set(QStringLiteral("p1"), QStringLiteral("1"));
        for (const ParamRow& row : all) {
            if (!rowToBeSent(row)) continue;
            const ParamRowCall call = paramRowCall(row);
            c.set(QStringLiteral("p3"), call.code);
            for (int i = 0; i < 4; ++i) c.set(QStringLiteral("p%1").arg(4 + i), call.commissions[size_t(i)]);
            for (int i = 0; i < 4; ++i) c.set(QStringLiteral("p%1").arg(8 + i), call.quotas[size_t(i)]);
            for (int i = 0; i < 6; ++i) c.set(QStringLiteral("p%1").arg(12 + i), call.prizes[size_t(i)]);
            if (agency) c.set(QStringLiteral("p18"), call.payMode);
            c.set(statusName, call.status);
            if (!c.run()) return false;
        }
        return true;
    });
}

} // namespace terms
