#include "terms/ctaplx.h"

#include "agencies/ctaven.h"
#include "core/amounts.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/inputfilters.h"
#include "core/inputrules.h"
#include "core/look.h"
#include "core/windows.h"
#include "terms/accountlayout.h"
#include "terms/parplx.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace terms {

namespace {

using core::px;
using db::DataType;

const QString kGlobal = QStringLiteral("CUENTA GLOBAL");
const QString kIndividual = QStringLiteral("CUENTA INDIVIDUAL");
constexpr int kKind = 14;
constexpr int kCredit = 15;

const core::MenuRegistrar openItem(QStringLiteral("ctaplx"), [] { core::runChild<ctaplx>(core::existing<agencies::ctaven>()); });

} // namespace

AccountTexts accountTexts(const std::array<QVariant, 16>& v)
{
    AccountTexts t;
    for (int i = 0; i < 14; ++i) {
        if (v[size_t(i)].isNull()) continue;
        if (i < 4) t.set[size_t(i)] = core::decimalText(v[size_t(i)].toDouble());
        else if (i < 8) t.set[size_t(i)] = core::mostrar_monto(v[size_t(i)]);
        else t.set[size_t(i)] = QString::number(v[size_t(i)].toLongLong());
    }
    t.kind = v[kKind].isNull() || v[kKind].toLongLong() == 2 ? kIndividual : kGlobal;
    const QVariant& credit = v[kCredit];
    if (!credit.isNull() && credit.toLongLong() < 0) {
        t.saleMode = QStringLiteral("PREPAGO");
    } else {
        t.saleMode = QStringLiteral("POSTPAGO");
        if (!credit.isNull()) t.credit = core::mostrar_monto_miles(credit);
    }
    return t;
}

ctaplx::ctaplx(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ctaplx"));
    setWindowTitle(QStringLiteral("Parámetros Plexa"));
    buildLayout();
}

void ctaplx::buildLayout()
{
    core::applyWindowLook(this);
    QLabel* groupLabel = core::makeLabel(QStringLiteral("Label1"), QStringLiteral("Plexa:"), this);
    tx_vend = core::makeBox(QStringLiteral("tx_vend"), this, true);

    Framex = new QGroupBox(QStringLiteral("Datos"), this);
    Framex->setObjectName(QStringLiteral("Framex"));
    Framex->setFont(core::labelFont());
    auto* grid = new QGridLayout(Framex);
    grid->setHorizontalSpacing(px(200));
    grid->setVerticalSpacing(0);
    int label = 2;
    const auto place = [&](QWidget* control, const QString& caption, int row, int column, int span) {
        core::useDataFont(control);
        grid->addWidget(core::makeLabel(QStringLiteral("Label%1").arg(label++), caption, Framex), row * 2, column, 1, span);
        grid->addWidget(control, row * 2 + 1, column, 1, span);
    };
    const auto box = [&](const char* name, const QString& caption, int row, int column, int span = 1) {
        QLineEdit* b = core::makeBox(QString::fromLatin1(name), Framex);
        b->setMinimumWidth(px(1500));
        place(b, caption, row, column, span);
        return b;
    };
    const auto combo = [&](const char* name, const QString& caption, int row, int column) {
        auto* c = new QComboBox(Framex);
        c->setObjectName(QString::fromLatin1(name));
        core::makePickList(c);
        place(c, caption, row, column, 2);
        return c;
    };
    tx_comt = box("tx_comt", QStringLiteral("Com. Triple:"), 0, 0);
    tx_comr = box("tx_comr", QStringLiteral("Com. Terminal:"), 0, 1);
    tx_comz = box("tx_comz", QStringLiteral("Com. Tpl Zod:"), 0, 2);
    tx_comy = box("tx_comy", QStringLiteral("Com. Ter Zod:"), 0, 3);
    tx_cupt = box("tx_cupt", QStringLiteral("Cupo Triple:"), 1, 0);
    tx_cupr = box("tx_cupr", QStringLiteral("Cupo Terminal:"), 1, 1);
    tx_cupz = box("tx_cupz", QStringLiteral("Cupo Tpl Zod:"), 1, 2);
    tx_cupy = box("tx_cupy", QStringLiteral("Cupo Ter Zod:"), 1, 3);
    tx_prtp = box("tx_prtp", QStringLiteral("Premio Triple:"), 2, 0);
    tx_prtx = box("tx_prtx", QStringLiteral("2do. Triple:"), 2, 1);
    tx_prtr = box("tx_prtr", QStringLiteral("Prem. Terminal:"), 2, 2);
    tx_prrx = box("tx_prrx", QStringLiteral("2do. Terminal:"), 2, 3);
    tx_prtz = box("tx_prtz", QStringLiteral("Premio Tpl Zod:"), 3, 0);
    tx_prrz = box("tx_prrz", QStringLiteral("Premio Ter Zod:"), 3, 1);
    tx_tipg = combo("tx_tipg", QStringLiteral("Tipo de Plexa:"), 3, 2);
    tx_tcre = combo("tx_tcre", QStringLiteral("Modo de Venta:"), 4, 0);
    tx_lcre = box("tx_lcre", QStringLiteral("Límite de Crédito:"), 4, 2, 2);

    const AccountButtons buttons = layoutAccountWindow(this, groupLabel, tx_vend, Framex);
    b_aceptar = buttons.accept;
    b_cancelar = buttons.cancel;
    b_param = buttons.param;

    QWidget* order[] = {tx_comt, tx_comr, tx_comz, tx_comy, tx_cupt, tx_cupr, tx_cupz, tx_cupy, tx_prtp, tx_prtx, tx_prtr,
                        tx_prrx, tx_prtz, tx_prrz, tx_tipg, tx_tcre, tx_lcre, b_aceptar, b_cancelar, b_param};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    for (QLineEdit* quota : {tx_cupt, tx_cupr, tx_cupz, tx_cupy}) core::installQuotaBox(quota);

    connect(b_aceptar, &QPushButton::clicked, this, &ctaplx::b_aceptar_Click);
    connect(b_cancelar, &QPushButton::clicked, this, &ctaplx::b_cancelar_Click);
    connect(b_param, &QPushButton::clicked, this, &ctaplx::b_param_Click);
}

std::array<QLineEdit*, 14> ctaplx::setBoxes() const
{
    return {tx_comt, tx_comr, tx_comz, tx_comy, tx_cupt, tx_cupr, tx_cupz,
            tx_cupy, tx_prtp, tx_prtx, tx_prtr, tx_prrx, tx_prtz, tx_prrz};
}

void ctaplx::Form_Load()
{
    move(px(1600), px(1800));
    tx_vend->setText((core::groupCode + QStringLiteral(" - ") + core::groupName).trimmed());
    savingCode_ = tx_vend->text().left(3);
    for (QWidget* w : std::initializer_list<QWidget*>{tx_tipg, tx_tcre, tx_lcre}) core::setLocked(w, true);

    core::Call c(QStringLiteral("dsxcpl"));
    for (int i = 1; i <= 4; ++i) c.out(QStringLiteral("p%1").arg(i), DataType::Double);
    for (int i = 5; i <= 16; ++i) c.out(QStringLiteral("p%1").arg(i), DataType::BigInt);
    c.in(QStringLiteral("p17"), DataType::Char, 3, core::groupCode);
    loaded_ = c.run();
    const auto boxes = setBoxes();
    for (QLineEdit* b : boxes) core::setLocked(b, true);
    if (!loaded_) {
        // Nothing was read, so nothing may be written: the window can only be closed.
        b_aceptar->setEnabled(false);
        b_param->setEnabled(false);
        b_cancelar->setFocus();
        return;
    }
    for (int i = 0; i < 16; ++i) values_[size_t(i)] = c.output(QStringLiteral("p%1").arg(i + 1));

    const AccountTexts t = accountTexts(values_);
    const bool global = t.kind == kGlobal;
    for (int i = 0; i < 14; ++i) {
        // An individual account shows no commissions or prizes of its own.
        const bool hidden = !global && (i < 4 || i >= 8);
        shown_[size_t(i)] = hidden ? QString() : t.set[size_t(i)];
        boxes[size_t(i)]->setText(shown_[size_t(i)]);
    }
    tx_tipg->setEditText(t.kind);
    tx_tcre->setEditText(t.saleMode);
    tx_lcre->setText(t.credit);
    if (!global)
        for (QLineEdit* quota : {tx_cupt, tx_cupr, tx_cupz, tx_cupy}) core::setLocked(quota, false);
    if (global)
        b_aceptar->setFocus();
    else
        tx_cupt->setFocus();
}

QVariant ctaplx::valueToSave(int i) const
{
    const bool quota = i >= 4 && i < 8;
    if (!quota) return values_[size_t(i)];
    const QLineEdit* box = setBoxes()[size_t(i)];
    if (box->text() == shown_[size_t(i)]) return values_[size_t(i)];
    bool ok = false;
    const QString units = core::leer_monto(QVariant(box->text()), &ok);
    bool isNumber = false;
    const qlonglong v = units.toLongLong(&isNumber);
    // A text that is no amount (pasted) leaves the stored quota.
    return ok && isNumber ? QVariant(v) : values_[size_t(i)];
}

void ctaplx::b_aceptar_Click()
{
    if (loaded_) {
        core::Call c(QStringLiteral("actcpl"));
        c.in(QStringLiteral("p1"), DataType::Char, 3, savingCode_);
        for (int i = 0; i < 4; ++i) c.in(QStringLiteral("p%1").arg(i + 2), DataType::Double, valueToSave(i));
        for (int i = 4; i < 16; ++i) c.in(QStringLiteral("p%1").arg(i + 2), DataType::BigInt, valueToSave(i));
        c.run();
    }
    accept();
}

void ctaplx::b_cancelar_Click() { reject(); }

void ctaplx::b_param_Click()
{
    core::runChild<parplx>(this, tx_vend->text(), tx_tipg->currentText());
}

} // namespace terms
