#include "agencies/ctaven_e.h"

#include "agencies/ctaven.h"
#include "core/amounts.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/inputfilters.h"
#include "core/inputrules.h"
#include "core/look.h"
#include "core/notices.h"
#include "core/waitcursor.h"
#include "core/windows.h"
#include "platform/ui/ui.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

namespace agencies {

namespace {

using db::DataType;

using core::px;

const QStringList kStatusTexts = {QStringLiteral("ACTIVO"), QStringLiteral("INACTIVO"), QStringLiteral("SUSPENDIDO")};
const int kStatusCodes[] = {1, 0, 2};

// A typed amount as the whole number of stored units; Null when the text is no amount.
QVariant units(const QString& parsed, bool ok)
{
    if (!ok) return QVariant();
    bool isNumber = false;
    const qlonglong v = parsed.toLongLong(&isNumber);
    return isNumber ? QVariant(v) : QVariant();
}

} // namespace

ctaven_e::ctaven_e(QWidget* parent)
    : core::EditorDialog(QStringLiteral("Agencias"), QStringLiteral("Framex"), QStringLiteral("Datos"), parent)
{
    setObjectName(QStringLiteral("ctaven_e"));
    buildLayout();
    installRules();
}

void ctaven_e::buildLayout()
{
    tx_codigo = addBox(QStringLiteral("tx_codigo"), QStringLiteral("Label1"), QStringLiteral("Código:"), 0, 0);
    tx_nombre = addBox(QStringLiteral("tx_nombre"), QStringLiteral("Label3"), QStringLiteral("Nombre:"), 0, 1, 3);
    tx_dirven = addBox(QStringLiteral("tx_dirven"), QStringLiteral("Label2"), QStringLiteral("Dirección:"), 1, 0, 4);
    tx_telven = addBox(QStringLiteral("tx_telven"), QStringLiteral("Label31"), QStringLiteral("Teléfono:"), 2, 0, 2);
    tx_staven = addCombo(QStringLiteral("tx_staven"), QStringLiteral("Label12"), QStringLiteral("Status:"), 2, 2, 2);
    tx_plxven = addCombo(QStringLiteral("tx_plxven"), QStringLiteral("Label15"), QStringLiteral("Plexa:"), 3, 0, 2);
    tx_pagven = addCombo(QStringLiteral("tx_pagven"), QStringLiteral("Label16"), QStringLiteral("Forma de Pago Aproximación:"),
                         3, 2, 2);
    tx_comtpl = addBox(QStringLiteral("tx_comtpl"), QStringLiteral("Label5"), QStringLiteral("Com. Triple:"), 4, 0);
    tx_comter = addBox(QStringLiteral("tx_comter"), QStringLiteral("Label6"), QStringLiteral("Com. Terminal:"), 4, 1);
    tx_comzod = addBox(QStringLiteral("tx_comzod"), QStringLiteral("Label22"), QStringLiteral("Com. Tpl Zod:"), 4, 2);
    tx_comtrz = addBox(QStringLiteral("tx_comtrz"), QStringLiteral("Label18"), QStringLiteral("Com. Ter Zod:"), 4, 3);
    tx_cuptpl = addBox(QStringLiteral("tx_cuptpl"), QStringLiteral("Label7"), QStringLiteral("Cupo Triple:"), 5, 0);
    tx_cupter = addBox(QStringLiteral("tx_cupter"), QStringLiteral("Label8"), QStringLiteral("Cupo Terminal:"), 5, 1);
    tx_cupzod = addBox(QStringLiteral("tx_cupzod"), QStringLiteral("Label24"), QStringLiteral("Cupo Tpl Zod:"), 5, 2);
    tx_cuptrz = addBox(QStringLiteral("tx_cuptrz"), QStringLiteral("Label23"), QStringLiteral("Cupo Ter Zod:"), 5, 3);
    tx_pretpl = addBox(QStringLiteral("tx_pretpl"), QStringLiteral("Label9"), QStringLiteral("Premio Triple:"), 6, 0);
    tx_pretpx = addBox(QStringLiteral("tx_pretpx"), QStringLiteral("Label11"), QStringLiteral("2do. Triple:"), 6, 1);
    tx_preter = addBox(QStringLiteral("tx_preter"), QStringLiteral("Label10"), QStringLiteral("Premio Terminal:"), 6, 2);
    tx_pretrx = addBox(QStringLiteral("tx_pretrx"), QStringLiteral("Label17"), QStringLiteral("2do. Terminal:"), 6, 3);
    tx_pretpz = addBox(QStringLiteral("tx_pretpz"), QStringLiteral("Label19"), QStringLiteral("Premio Tpl Zod:"), 7, 0);
    tx_pretrz = addBox(QStringLiteral("tx_pretrz"), QStringLiteral("Label27"), QStringLiteral("Premio Ter Zod:"), 7, 1);
    tx_tipcre = addCombo(QStringLiteral("tx_tipcre"), QStringLiteral("Label4"), QStringLiteral("Modo de Venta:"), 8, 0, 2);
    tx_limcre = addBox(QStringLiteral("tx_limcre"), QStringLiteral("Label20"), QStringLiteral("Límite de Crédito:"), 8, 2, 2);
    tx_bcoven = addBox(QStringLiteral("tx_bcoven"), QStringLiteral("Label13"), QStringLiteral("Banco:"), 9, 0, 2);
    tx_bctven = addBox(QStringLiteral("tx_bctven"), QStringLiteral("Label14"), QStringLiteral("Cuenta:"), 9, 2, 2);
    b_aceptar = addButton(QStringLiteral("b_aceptar"), QStringLiteral("Aceptar"));
    b_cancelar = addButton(QStringLiteral("b_cancelar"), QStringLiteral("Cancelar"));
    setButtons(b_aceptar, b_cancelar);
    setOutcomes({{1, core::notice::incompleteData, ui::Icon::Warning}, {2, core::notice::codeExists, ui::Icon::Warning}});
    setAfterSave(core::AfterSave::Close);
    connect(b_aceptar, &QPushButton::clicked, this, &ctaven_e::b_aceptar_Click);

    QWidget* order[] = {tx_codigo, tx_nombre, tx_dirven, tx_telven, tx_staven, tx_plxven, tx_pagven, tx_comtpl,
                        tx_comter, tx_comzod, tx_comtrz, tx_cuptpl, tx_cupter, tx_cupzod, tx_cuptrz, tx_pretpl,
                        tx_pretpx, tx_preter, tx_pretrx, tx_pretpz, tx_pretrz, tx_tipcre, tx_limcre, tx_bcoven,
                        tx_bctven, b_aceptar, b_cancelar};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void ctaven_e::installRules()
{
    // Text boxes: select on entry, capitals as typed and on leaving; typing stops at the
    // box's length, while a longer value filled in from the tree stays whole.
    const std::pair<QLineEdit*, int> texts[] = {{tx_codigo, 3}, {tx_nombre, 30}, {tx_dirven, 100}, {tx_telven, 100},
                                                {tx_bcoven, 10}, {tx_bctven, 50}};
    for (const auto& [box, length] : texts) {
        core::selectAllOnFocus(box);
        core::upperAsTyped(box);
        core::upperOnLeave(box);
        core::limitTyping(box, length);
    }
    // Commissions, prizes and the credit limit: digits only.
    const std::pair<QLineEdit*, int> digits[] = {{tx_comtpl, 4}, {tx_comter, 4}, {tx_comzod, 4}, {tx_comtrz, 4},
                                                 {tx_pretpl, 4}, {tx_pretpx, 6}, {tx_preter, 4}, {tx_pretrx, 4},
                                                 {tx_pretpz, 4}, {tx_pretrz, 4}, {tx_limcre, 11}};
    for (const auto& [box, length] : digits) {
        core::selectAllOnFocus(box);
        core::digitsOnly(box);
        core::limitTyping(box, length);
    }
    // Quotas: the quota key filter, limited by the display mode and the box's 10 characters.
    for (QLineEdit* box : {tx_cuptpl, tx_cupter, tx_cupzod, tx_cuptrz}) core::installQuotaBox(box);
    // Status: typed in capitals; the payment mode and the sale mode take no typing. Each
    // is matched with its items when left.
    core::upperAsTyped(tx_staven);
    core::matchOnLeave(tx_staven, core::MatchPolicy::ExactOrFirst);
    core::noTyping(tx_pagven);
    core::matchOnLeave(tx_pagven, core::MatchPolicy::ExactOrFirst);
    core::noTyping(tx_tipcre);
    core::matchOnLeave(tx_tipcre, core::MatchPolicy::ExactOrFirst, [this](int) { tx_tipcre_Click(); });
    connect(tx_tipcre, &QComboBox::activated, this, [this] { tx_tipcre_Click(); });
}

void ctaven_e::Form_Load()
{
    core::WaitCursor busy;
    move(px(3000), px(900));
    tx_staven->addItems(kStatusTexts);
    tx_pagven->addItems(payModeTexts());
    tx_tipcre->addItems({QStringLiteral("PREPAGO"), QStringLiteral("POSTPAGO")});
    core::setLocked(tx_plxven, true);
    tx_plxven->setEditText(core::groupCode + QStringLiteral(" - ") + core::groupName);

    if (core::formMode == 1) {
        setComboText(tx_staven, QStringLiteral("ACTIVO"));
        setComboText(tx_pagven, QStringLiteral("ARRIBA Y ABAJO"));
        setComboText(tx_tipcre, QStringLiteral("POSTPAGO"));
    } else {
        fillFromTree();
        core::setLocked(tx_codigo, true);
        if (core::groupAccountKind != 1) {
            QWidget* locked[] = {tx_nombre, tx_staven, tx_comtpl, tx_comter, tx_comzod, tx_comtrz,
                                 tx_pretpl, tx_pretpx, tx_preter, tx_pretrx, tx_pretpz, tx_pretrz,
                                 tx_bcoven, tx_bctven, tx_pagven, tx_tipcre, tx_limcre};
            for (QWidget* w : locked) core::setLocked(w, true);
        }
        if (tx_tipcre->currentText() == QLatin1String("PREPAGO")) core::setLocked(tx_limcre, true);
    }
    setModeCaption(QStringLiteral("Agencias"));
}

void ctaven_e::fillFromTree()
{
    const ctaven* tree = core::existing<ctaven>();
    if (!tree) return;
    // Each box shows the tree's text and keeps the stored value behind it: a box left
    // untouched saves exactly what was stored (a name's leading blanks too).
    const QString node = tree->selectedNodeText();
    const AgencyRow* row = tree->selectedAgency();
    auto raw = [row](AgencyRow::Field f) { return row ? row->field[size_t(f)] : QVariant(); };
    if (!node.isEmpty()) {
        fillBox(tx_codigo, node.left(3), raw(AgencyRow::fCodven));
        fillBox(tx_nombre, node.mid(6), raw(AgencyRow::fNomven));
    }
    fillBox(tx_dirven, tree->tx_dire->text().trimmed(), raw(AgencyRow::fDirven));
    fillBox(tx_telven, tree->tx_tele->text().trimmed(), raw(AgencyRow::fTelven));
    setComboText(tx_staven, tree->tx_stat->text().trimmed());
    if (tree->tx_stat->text().trimmed().isEmpty()) unshownStatus_ = raw(AgencyRow::fStaven);
    fillBox(tx_comtpl, tree->tx_comt->text().trimmed(), raw(AgencyRow::fComtpl));
    fillBox(tx_comter, tree->tx_comr->text().trimmed(), raw(AgencyRow::fComter));
    fillBox(tx_comzod, tree->tx_comz->text().trimmed(), raw(AgencyRow::fComzod));
    fillBox(tx_comtrz, tree->tx_comy->text().trimmed(), raw(AgencyRow::fComtrz));
    fillBox(tx_cuptpl, tree->tx_cupt->text().trimmed(), raw(AgencyRow::fCuptpl));
    fillBox(tx_cupter, tree->tx_cupr->text().trimmed(), raw(AgencyRow::fCupter));
    fillBox(tx_cupzod, tree->tx_cupz->text().trimmed(), raw(AgencyRow::fCupzod));
    fillBox(tx_cuptrz, tree->tx_cupy->text().trimmed(), raw(AgencyRow::fCuptrz));
    fillBox(tx_pretpl, tree->tx_pret->text().trimmed(), raw(AgencyRow::fPretpl));
    fillBox(tx_pretpx, tree->tx_prtx->text().trimmed(), raw(AgencyRow::fPretpx));
    fillBox(tx_preter, tree->tx_prer->text().trimmed(), raw(AgencyRow::fPreter));
    fillBox(tx_pretrx, tree->tx_prrx->text().trimmed(), raw(AgencyRow::fPreapx));
    fillBox(tx_pretpz, tree->tx_prtz->text().trimmed(), raw(AgencyRow::fPrezod));
    fillBox(tx_pretrz, tree->tx_prrz->text().trimmed(), raw(AgencyRow::fPretrz));
    fillBox(tx_bcoven, tree->tx_bcox->text().trimmed(), raw(AgencyRow::fBcoven));
    fillBox(tx_bctven, tree->tx_ctax->text().trimmed(), raw(AgencyRow::fBctven));
    setComboText(tx_pagven, tree->tx_pago->text().trimmed());
    tx_plxven->setEditText(tree->tx_plxx->text().trimmed());
    setComboText(tx_tipcre, tree->tx_tcre->text().trimmed());
    fillBox(tx_limcre, tree->tx_lcre->text().trimmed(), raw(AgencyRow::fLimcre));
}

void ctaven_e::tx_tipcre_Click()
{
    if (tx_tipcre->currentText() == QLatin1String("POSTPAGO")) {
        core::setLocked(tx_limcre, false);
        tx_limcre->setFocus();
    } else {
        tx_limcre->clear();
        core::setLocked(tx_limcre, true);
    }
}

void ctaven_e::b_cancelar_Click() { reject(); }

void ctaven_e::b_aceptar_Click()
{
    // A combo box still being typed in is matched first, as leaving it would.
    const bool keepStatus = !unshownStatus_.isNull() && tx_staven->currentText().trimmed().isEmpty();
    if (!keepStatus) core::matchItem(tx_staven);
    core::matchItem(tx_pagven);
    core::matchItem(tx_tipcre);

    QVariant status;
    const int s = int(kStatusTexts.indexOf(tx_staven->currentText().trimmed()));
    if (s >= 0) status = kStatusCodes[s];
    if (keepStatus) status = unshownStatus_;
    QString payMode = QStringLiteral("1");
    const int p = int(payModeTexts().indexOf(tx_pagven->currentText().trimmed()));
    if (p >= 0) payMode = QString::number(p + 1);

    auto quota = [this](QLineEdit* box) {
        const QVariant raw = untouchedRaw(box);
        if (!raw.isNull()) return raw;
        bool ok = false;
        const QString v = core::leer_monto(box->text(), &ok);
        return units(v, ok);
    };
    auto prize = [this](QLineEdit* box) {
        const QVariant raw = untouchedRaw(box);
        return raw.isNull() ? QVariant(qlonglong(std::llround(core::leadingNumber(box->text())))) : raw;
    };
    auto commission = [this](QLineEdit* box) {
        const QVariant raw = untouchedRaw(box);
        return raw.isNull() ? QVariant(float(core::leadingNumber(box->text()))) : raw;
    };
    // Text fields: the stored text while untouched, else the box's text.
    auto text = [this](QLineEdit* box) {
        const QVariant raw = untouchedRaw(box);
        return raw.isNull() ? box->text() : raw.toString();
    };

    QVariant credit;
    if (tx_tipcre->currentText() == QLatin1String("PREPAGO")) {
        credit = qlonglong(-1);
    } else if (tx_limcre->text().isEmpty()) {
        credit = qlonglong(0);
    } else {
        credit = untouchedRaw(tx_limcre);
        if (credit.isNull() || credit.toLongLong() < 0) {
            bool ok = false;
            const QString v = core::leer_valor(tx_limcre->text(), &ok);
            credit = units(v, ok);
        }
    }
    QString code = text(tx_codigo).trimmed();

    core::WaitCursor busy;
    core::Call c(QStringLiteral("actven"));
    c.ret(QStringLiteral("p01"), DataType::TinyInt)
        .in(QStringLiteral("p02"), DataType::Char, 1, QString::number(core::formMode))
        .in(QStringLiteral("p03"), DataType::Char, 3, core::rellenar_izq(code, 3, QStringLiteral("0")))
        .in(QStringLiteral("p04"), DataType::Char, 30, text(tx_nombre))
        .in(QStringLiteral("p05"), DataType::Char, 100, text(tx_telven))
        .in(QStringLiteral("p06"), DataType::Char, 100, text(tx_dirven))
        .in(QStringLiteral("p07"), DataType::Integer, status)
        .in(QStringLiteral("p08"), DataType::Single, commission(tx_comtpl))
        .in(QStringLiteral("p09"), DataType::Single, commission(tx_comter))
        .in(QStringLiteral("p10"), DataType::Single, commission(tx_comzod))
        .in(QStringLiteral("p11"), DataType::Single, commission(tx_comtrz))
        .in(QStringLiteral("p12"), DataType::BigInt, quota(tx_cuptpl))
        .in(QStringLiteral("p13"), DataType::BigInt, quota(tx_cupter))
        .in(QStringLiteral("p14"), DataType::BigInt, quota(tx_cupzod))
        .in(QStringLiteral("p15"), DataType::BigInt, quota(tx_cuptrz))
        .in(QStringLiteral("p16"), DataType::BigInt, prize(tx_pretpl))
        .in(QStringLiteral("p17"), DataType::BigInt, prize(tx_pretpx))
        .in(QStringLiteral("p18"), DataType::BigInt, prize(tx_preter))
        .in(QStringLiteral("p19"), DataType::BigInt, prize(tx_pretrx))
        .in(QStringLiteral("p20"), DataType::BigInt, prize(tx_pretpz))
        .in(QStringLiteral("p21"), DataType::BigInt, prize(tx_pretrz))
        .in(QStringLiteral("p22"), DataType::Char, 10, text(tx_bcoven))
        .in(QStringLiteral("p23"), DataType::Char, 50, text(tx_bctven))
        .in(QStringLiteral("p24"), DataType::Char, 1, payMode)
        .in(QStringLiteral("p25"), DataType::Char, 3, core::groupCode)
        .in(QStringLiteral("p26"), DataType::BigInt, credit);
    c.run();
    finishSave(c);  // closes whatever the answer
}

} // namespace agencies
