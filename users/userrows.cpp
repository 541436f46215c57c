#include "users/userrows.h"

#include "core/amounts.h"

namespace users {

namespace {
QString textOf(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }
} // namespace

QString UserRow::loginText() const { return textOf(logusr); }

QString UserRow::agencyText() const
{
    if (codven.isNull()) return QString();
    return codven.toString() + QStringLiteral(" - ") + textOf(nomven);
}

QString UserRow::registerText() const { return textOf(iduser); }

QString agencyCodeToSend(const QString& boxText)
{
    const QString code = boxText.left(3).trimmed();
    if (code.isEmpty()) return QString();
    return core::rellenar_izq(QVariant(code), 3, QStringLiteral("0"));
}

QList<bool> permissionTicks(const QStringList& catalogueCodes, const QStringList& lockedCodes)
{
    QList<bool> ticks;
    for (const QString& code : catalogueCodes) ticks << !lockedCodes.contains(code);
    return ticks;
}

QStringList codesToLock(const QStringList& catalogueCodes, const QList<bool>& ticks)
{
    QStringList codes;
    for (qsizetype i = 0; i < catalogueCodes.size() && i < ticks.size(); ++i)
        if (!ticks[i]) codes << catalogueCodes[i].trimmed();
    return codes;
}

} // namespace users
