#include "terms/parplx.h"

#include "core/inputrules.h"
#include "core/windows.h"

#include <QLineEdit>
#include <QPushButton>

namespace terms {

parplx::parplx(const QString& groupText, const QString& accountKindText, QWidget* parent)
    : LotteryParamsList(ParamsOwner::Group, parent), groupText_(groupText), accountKindText_(accountKindText)
{
    setObjectName(QStringLiteral("parplx"));
}

void parplx::Form_Load() { load(groupText_, groupText_.left(3)); }

void parplx::runEditor() { core::runChild<parplx_e>(this, accountKindText_); }

parplx_e::parplx_e(const QString& accountKindText, LotteryParamsList* list)
    : LotteryParamsEditor(list,
                          {QStringLiteral("Comisión Triple:"), QStringLiteral("Comisión Terminal:"), QStringLiteral("Com. Tpl Zod:"),
                           QStringLiteral("Com. Ter Zod:"), QStringLiteral("Cupo Triple:"), QStringLiteral("Cupo Terminal:"),
                           QStringLiteral("Cupo Tpl Zod:"), QStringLiteral("Cupo Ter Zod:"), QStringLiteral("Premio Triple:"),
                           QStringLiteral("2do. Triple:"), QStringLiteral("Prem. Terminal:"), QStringLiteral("2do. Terminal:"),
                           QStringLiteral("Premio Tpl Zod:"), QStringLiteral("Premio Ter Zod:")},
                          PayModeBox::None),
      quotasOpen_(accountKindText.trimmed() != QLatin1String("CUENTA GLOBAL"))
{
    greyWhenLocked_ = true;
    for (QLineEdit* box : {tx_cupt, tx_cupr, tx_cupz, tx_cupy}) core::limitTyping(box, 10);
}

parplx_e::Openness parplx_e::openness() const { return {false, quotasOpen_, false, false}; }

QWidget* parplx_e::firstFocus() const { return quotasOpen_ ? static_cast<QWidget*>(tx_cupt) : b_aceptar; }

} // namespace terms
