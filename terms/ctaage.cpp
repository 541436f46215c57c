#include "terms/ctaage.h"

#include "agencies/ctaven.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/inputrules.h"
#include "core/look.h"
#include "core/windows.h"
#include "terms/accountlayout.h"
#include "terms/agencynode.h"
#include "terms/limits.h"
#include "terms/parven.h"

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

const core::MenuRegistrar openItem(QStringLiteral("ctaage"), [] { core::runChild<ctaage>(core::existing<agencies::ctaven>()); });

// Which range fills each list, and whether it is a minimum list (sub-unit items, amount text).
struct ListKind {
    int range;
    SubUnits subUnits;
    bool minimum;
};
const ListKind kLists[8] = {{0, SubUnits::Play, true},   {0, SubUnits::Play, true},   {0, SubUnits::Play, true},
                            {1, SubUnits::None, false},  {1, SubUnits::None, false},  {1, SubUnits::None, false},
                            {2, SubUnits::Ticket, true}, {3, SubUnits::None, false}};

} // namespace

std::array<QString, 4> ctaage::rangeTexts_;

ctaage::ctaage(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ctaage"));
    setWindowTitle(QStringLiteral("Parametros Agencia"));
    buildLayout();
    installRules();
}

void ctaage::buildLayout()
{
    core::applyWindowLook(this);
    Label10 = core::makeLabel(QStringLiteral("Label10"), QStringLiteral("Agencia:"), this);
    tx_vend = core::makeBox(QStringLiteral("tx_vend"), this, true);

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(Frame1);
    grid->setHorizontalSpacing(px(120));
    grid->setVerticalSpacing(px(120));
    Label9 = core::makeLabel(QStringLiteral("Label9"), QStringLiteral("Jugada Mínima (tptr/zod/sim):"), Frame1);
    Label2 = core::makeLabel(QStringLiteral("Label2"), QStringLiteral("Jugada Máxima (tptr/zod/sim):"), Frame1);
    Label3 = core::makeLabel(QStringLiteral("Label3"), QStringLiteral("Venta Tickets (minima/maxima):"), Frame1);
    const auto combo = [this](const QString& name, int width) {
        auto* box = new QComboBox(Frame1);
        box->setObjectName(name);
        box->setFixedWidth(px(width));
        return box;
    };
    tx_jmin = combo(QStringLiteral("tx_jmin"), 1400);
    tx_jmiz = combo(QStringLiteral("tx_jmiz"), 1400);
    tx_jmis = combo(QStringLiteral("tx_jmis"), 1400);
    tx_jmax = combo(QStringLiteral("tx_jmax"), 1400);
    tx_jmaz = combo(QStringLiteral("tx_jmaz"), 1400);
    tx_jmas = combo(QStringLiteral("tx_jmas"), 1400);
    tx_tmin = combo(QStringLiteral("tx_tmin"), 2100);
    tx_tmax = combo(QStringLiteral("tx_tmax"), 2100);
    grid->addWidget(Label9, 0, 0);
    grid->addWidget(tx_jmin, 0, 1);
    grid->addWidget(tx_jmiz, 0, 2);
    grid->addWidget(tx_jmis, 0, 3);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(tx_jmax, 1, 1);
    grid->addWidget(tx_jmaz, 1, 2);
    grid->addWidget(tx_jmas, 1, 3);
    grid->addWidget(Label3, 2, 0);
    auto* tickets = new QHBoxLayout;
    tickets->setSpacing(px(120));
    tickets->addWidget(tx_tmin);
    tickets->addWidget(tx_tmax);
    tickets->addStretch();
    grid->addLayout(tickets, 2, 1, 1, 3);

    const AccountButtons buttons = layoutAccountWindow(this, Label10, tx_vend, Frame1);
    b_aceptar = buttons.accept;
    b_cancelar = buttons.cancel;
    b_param = buttons.param;

    QWidget* order[] = {tx_jmin, tx_jmiz, tx_jmis, tx_jmax, tx_jmaz, tx_jmas, tx_tmin, tx_tmax, b_aceptar, b_cancelar, b_param};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    connect(b_aceptar, &QPushButton::clicked, this, &ctaage::b_aceptar_Click);
    connect(b_cancelar, &QPushButton::clicked, this, &ctaage::b_cancelar_Click);
    connect(b_param, &QPushButton::clicked, this, &ctaage::b_param_Click);
}

void ctaage::installRules()
{
    const auto all = lists();
    for (size_t i = 0; i < all.size(); ++i) {
        QComboBox* box = all[i];
        core::makePickList(box);
        core::noTyping(box);
        core::selectAllOnFocus(box->lineEdit());
        core::setTextColour(box, QColor(0, 0, 0));
        connect(box, &QComboBox::currentIndexChanged, this, [this, i](int index) {
            if (!filling_ && index >= 0) picked_[i] = true;
        });
    }
    // The maxima are shown and written back, never changed here.
    for (QComboBox* box : {tx_jmax, tx_jmaz, tx_jmas, tx_tmax}) box->setEnabled(false);
}

std::array<QComboBox*, 8> ctaage::lists() const
{
    return {tx_jmin, tx_jmiz, tx_jmis, tx_jmax, tx_jmaz, tx_jmas, tx_tmin, tx_tmax};
}

void ctaage::Form_Load()
{
    move(px(2300), px(1800));
    const AgencyNode node = selectedAgencyNode();
    tx_vend->setText(node.text.trimmed());
    agencyCode_ = node.code;
    cargar_limites();
    tx_jmin->setFocus();
}

void ctaage::cargar_limites()
{
    loaded_ = false;
    picked_.fill(false);
    loadedValues_.fill(QString());
    filling_ = true;
    for (QComboBox* box : lists()) box->clear();
    filling_ = false;
    if (agencyCode_.isEmpty()) return;

    core::Call c(QStringLiteral("getpaq"));
    c.in(QStringLiteral("x1"), DataType::VarChar, 3, agencyCode_);
    if (!c.run()) return;  // lost: the lists stay empty and nothing is written back

    std::array<QString, 8> values;
    while (c.next()) {
        const QString name = c.text(QStringLiteral("nombre"));
        const QString value = c.text(QStringLiteral("valor"));
        const qsizetype limit = limitNames().indexOf(name);
        if (limit >= 0) values[size_t(limit)] = value;
        const qsizetype range = rangeNames().indexOf(name);
        if (range >= 0) rangeTexts_[size_t(range)] = value;
    }

    std::array<LimitRange, 4> ranges;
    for (size_t i = 0; i < ranges.size(); ++i) ranges[i] = parseLimitRange(rangeTexts_[i]);

    filling_ = true;
    const auto all = lists();
    for (size_t i = 0; i < all.size(); ++i) {
        bool ok = false;
        qint64 stored = values[i].trimmed().toLongLong(&ok);
        if (!ok) stored = 0;  // a missing limit shows and saves 0
        loadedValues_[i] = QString::number(stored);
        for (const LimitItem& item : limitItems(ranges[size_t(kLists[i].range)], kLists[i].subUnits))
            all[i]->addItem(item.text, QString::number(item.stored));
        // The text shows the stored value whether or not an item offers it.
        all[i]->setCurrentIndex(-1);
        all[i]->setEditText(limitText(stored, kLists[i].minimum));
    }
    filling_ = false;
    loaded_ = true;
}

QString ctaage::valueToSave(int list) const
{
    const QComboBox* box = lists()[size_t(list)];
    if (picked_[size_t(list)] && box->currentIndex() >= 0) return box->currentData().toString();
    return loadedValues_[size_t(list)];
}

void ctaage::b_aceptar_Click()
{
    if (loaded_) {
        core::runInTransaction([this] {
            core::Call c(QStringLiteral("actpaq"));
            c.in(QStringLiteral("x1"), DataType::VarChar, 3, agencyCode_)
                .in(QStringLiteral("x2"), DataType::VarChar, 10, QString())
                .in(QStringLiteral("x3"), DataType::VarChar, 50, QString());
            for (int i = 0; i < 8; ++i) {
                c.set(QStringLiteral("x2"), limitNames()[i]).set(QStringLiteral("x3"), valueToSave(i));
                if (!c.run()) return false;
            }
            return true;
        });
    }
    accept();
}

void ctaage::b_cancelar_Click() { reject(); }

void ctaage::b_param_Click()
{
    core::runChild<parven>(this);
}

} // namespace terms
