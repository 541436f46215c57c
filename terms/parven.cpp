#include "terms/parven.h"

#include "core/globals.h"
#include "core/inputrules.h"
#include "core/windows.h"
#include "terms/agencynode.h"

#include <QLineEdit>

namespace terms {

parven::parven(QWidget* parent) : LotteryParamsList(ParamsOwner::Agency, parent) { setObjectName(QStringLiteral("parven")); }

void parven::Form_Load()
{
    const AgencyNode node = selectedAgencyNode();
    load(node.text, node.code);
}

void parven::runEditor() { core::runChild<parven_e>(this); }

parven_e::parven_e(LotteryParamsList* list)
    : LotteryParamsEditor(list,
                          {QStringLiteral("Comisión Triple:"), QStringLiteral("Comisión Terminal:"),
                           QStringLiteral("Comisión Tpl Zod:"), QStringLiteral("Comisión Ter Zod:"), QStringLiteral("Cupo Triple:"),
                           QStringLiteral("Cupo Terminal:"), QStringLiteral("Cupo Tpl Zod:"), QStringLiteral("Cupo Ter Zod:"),
                           QStringLiteral("Premio Triple:"), QStringLiteral("2do. Triple:"), QStringLiteral("Premio Terminal:"),
                           QStringLiteral("2do. Terminal:"), QStringLiteral("Premio Tpl Zod:"), QStringLiteral("Premio Ter Zod:")},
                          PayModeBox::Shown),
      accountKind_(core::groupAccountKind)
{
    const int typed[14] = {4, 4, 4, 4, 10, 10, 10, 10, 4, 6, 3, 4, 4, 4};
    const auto boxes = numberBoxes();
    for (size_t i = 0; i < boxes.size(); ++i) core::limitTyping(boxes[i], typed[i]);
}

parven_e::Openness parven_e::openness() const
{
    const bool global = accountKind_ == 1;
    return {global, true, global, global};
}

QWidget* parven_e::firstFocus() const { return accountKind_ == 1 ? tx_comt : tx_cupt; }

} // namespace terms
