#include "banking/bankrows.h"

#include "core/amounts.h"
#include "core/dates.h"

#include <QStringList>

namespace banking {

QString codeAndShortName(const QVariant& code, const QVariant& name)
{
    return code.toString() + QStringLiteral(" - ") + name.toString().left(20);
}

QStringList groupDepositCells(const QVariant& fecmov, const QVariant& codbco, const QVariant& numero, const QVariant& monto)
{
    return {core::showServerDate(fecmov), codbco.toString(), numero.toString(),
            core::amountCell(monto)};
}

QString paddedCode(const QString& typed) { return core::rellenar_izq(typed, 3, QStringLiteral("0")); }

QString firstChars(const QString& text, int n) { return text.left(n); }

const QStringList& movementTypes()
{
    static const QStringList types = {QStringLiteral("DP"), QStringLiteral("CH"), QStringLiteral("NC"),
                                      QStringLiteral("ND")};
    return types;
}

MovementKey movementKeyOf(const QString& bankText, const QString& typeText, const QString& numberText)
{
    return {bankText.left(3), typeText.left(2), numberText.trimmed()};
}

QString refusedDepositText(const QString& number)
{
    return QStringLiteral("Depósito número: ") + number.trimmed()
        + QStringLiteral(" ya existe. No puede ser procesado.          ");
}

QVariant amountToSend(const QVariant& untouched, const QString& typed)
{
    if (!untouched.isNull()) return untouched.toDouble();
    bool ok = false;
    const QString units = core::typedAmountUnits(typed, &ok);
    bool isNumber = false;
    const double v = units.toDouble(&isNumber);
    return ok && isNumber ? QVariant(v) : QVariant();
}

} // namespace banking
