#include "reports/reportform.h"

#include "core/dates.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/inputrules.h"
#include "core/look.h"
#include "core/notices.h"
#include "core/report.h"
#include "core/waitcursor.h"
#include "core/windows.h"
#include "platform/ui/ui.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace reports {

using core::px;

ReportForm::ReportForm(const QString& objectName, const QString& caption) : core::ListWindow(caption)
{
    setObjectName(objectName);
    core::applyWindowLook(this);

    frame = new QGroupBox(QStringLiteral("Criterios"), this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFont(core::labelFont());
    grid_ = new QGridLayout(frame);
    grid_->setHorizontalSpacing(px(120));
    grid_->setVerticalSpacing(px(90));
}

void ReportForm::addCriterion(const QString& label, QWidget* box, QWidget* second)
{
    const int row = grid_->rowCount();
    QLabel* caption = core::makeLabel(QString(), label, frame);
    grid_->addWidget(caption, row, 0);
    if (second) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(px(120));
        pair->addWidget(box);
        pair->addWidget(second);
        grid_->addLayout(pair, row, 1);
    } else {
        grid_->addWidget(box, row, 1, Qt::AlignLeft);
    }
    tabOrder_ << box;
    if (second) tabOrder_ << second;
}

void ReportForm::finishLayout()
{
    // The buttons are made after the criteria: a window's focus chain starts in the order its
    // widgets were made, and the window opens on the first criterion of the chain.
    bt_emitir = core::makeButton(QStringLiteral("bt_emitir"), QStringLiteral("Emitir"), this);
    bt_imprimir = core::makeButton(QStringLiteral("bt_imprimir"), QStringLiteral("Imprimir"), this);
    b_salir = core::makeButton(QStringLiteral("b_salir"), QStringLiteral("Salir"), this);
    connect(bt_emitir, &QPushButton::clicked, this, &ReportForm::bt_emitir_Click);
    connect(bt_imprimir, &QPushButton::clicked, this, &ReportForm::bt_imprimir_Click);
    connect(b_salir, &QPushButton::clicked, this, &ReportForm::b_salir_Click);
    setDefaultButton(bt_emitir);
    setCancelButton(b_salir);

    auto* buttons = new QVBoxLayout;
    buttons->setContentsMargins(0, px(300) - px(120), 0, 0);
    buttons->setSpacing(px(500) - px(380));
    buttons->addWidget(bt_emitir);
    buttons->addWidget(bt_imprimir);
    buttons->addWidget(b_salir);
    buttons->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(px(120), px(120), px(120), px(120));
    layout->setSpacing(px(240));
    layout->addWidget(frame, 0, Qt::AlignTop);
    layout->addLayout(buttons);

    tabOrder_ << bt_emitir << bt_imprimir << b_salir;
    for (int i = 1; i < tabOrder_.size(); ++i) setTabOrder(tabOrder_[i - 1], tabOrder_[i]);
}

core::DatePicker* ReportForm::makeDatePicker(const QString& objectName)
{
    auto* picker = new core::DatePicker(frame);
    picker->setObjectName(objectName);
    core::useDataFont(picker);
    picker->setMinimumWidth(px(1500));
    datePickers_ << picker;
    return picker;
}

QComboBox* ReportForm::makeTypedCombo(const QString& objectName)
{
    auto* box = new QComboBox(frame);
    box->setObjectName(objectName);
    core::useDataFont(box);
    core::makePickList(box);
    return box;
}

QComboBox* ReportForm::makeRangeList(const QString& objectName, std::function<void(int)> settled)
{
    QComboBox* box = makeTypedCombo(objectName);
    box->setMinimumWidth(px(2600));
    core::upperAsTyped(box);
    // A matched item longer than the box shows its beginning, where its code is.
    core::matchOnLeave(box, core::MatchPolicy::FirstThreeOrEmpty, [box, settled = std::move(settled)](int index) {
        box->lineEdit()->setCursorPosition(0);
        if (settled) settled(index);
    });
    return box;
}

QComboBox* ReportForm::makeAgencyList(const QString& objectName)
{
    QComboBox* box = makeRangeList(objectName);
    box->setMinimumWidth(px(3000));
    return box;
}

QComboBox* ReportForm::makeLotteryBox()
{
    QComboBox* box = makeTypedCombo(QStringLiteral("tx_lote"));
    box->setMinimumWidth(px(3000));
    core::upperAsTyped(box);
    return box;
}

void ReportForm::fillItems(QComboBox* box, const QStringList& items, bool chooseFirst)
{
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(chooseFirst ? 0 : -1);
    if (!chooseFirst) box->setEditText(QString());
}

QString ReportForm::codeOf(const QComboBox* box) { return box->currentText().left(3); }

bool ReportForm::loadAgencyRanges(const QString& parameterName, const QList<QComboBox*>& boxes)
{
    core::Call c(QStringLiteral("dsxvev"));
    c.in(parameterName, db::DataType::Char, 3, core::groupCode);
    if (!c.run()) return false;
    QStringList items;
    while (c.next()) items << c.text(QStringLiteral("codven")) + QStringLiteral("  ") + c.text(QStringLiteral("nomven"));
    for (QComboBox* box : boxes) fillItems(box, items, false);
    return true;
}

bool ReportForm::loadLotteryNames(QComboBox* box, bool withGroup)
{
    core::Call c(QStringLiteral("dspsrx"));
    if (withGroup) c.in(QStringLiteral("x1"), db::DataType::Char, 3, core::groupCode);
    if (!c.run()) return false;
    QStringList names;
    while (c.next()) names << c.text(QStringLiteral("nomlot"));
    fillItems(box, names, false);
    return true;
}

int ReportForm::exactItem(const QStringList& items, const QComboBox* box)
{
    return int(items.indexOf(box->currentText().trimmed()));
}

QVariant ReportForm::textOrNull(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

void ReportForm::Form_Load()
{
    core::WaitCursor busy;
    if (!emptySize_.isValid()) emptySize_ = sizeHint();
    core::placeWindow(this, 2300, 1000);
    for (core::DatePicker* picker : datePickers_) picker->setDateFromCode(core::workDate);
    loadCriteria();
}

QSize ReportForm::sizeHint() const { return emptySize_.isValid() ? emptySize_ : core::ListWindow::sizeHint(); }

void ReportForm::run(bool print)
{
    // The build and its preview or print run without yielding, so nothing else writes the
    // shared buffers between them.
    const Build outcome = armar_reporte();
    if (outcome == Build::Empty) {
        ui::message(core::notice::noData, ui::Icon::Information);
        return;
    }
    if (outcome != Build::Built) return;
    if (print)
        core::imprimir_reporte();
    else
        core::ver_reporte();
}

void ReportForm::bt_emitir_Click() { run(false); }
void ReportForm::bt_imprimir_Click() { run(true); }
void ReportForm::b_salir_Click() { closeWindow(); }

} // namespace reports
