#include "core/serveraddress.h"

#include <QStringList>

namespace core {

bool ip_valida(const QVariant& texto)
{
    if (texto.isNull()) return false;
    const QStringList parts = texto.toString().split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    for (const QString& part : parts) {
        const QString digits = part.trimmed();
        if (digits.isEmpty() || digits.size() > 5) return false;
        for (const QChar c : digits)
            if (c < u'0' || c > u'9') return false;
        const int n = digits.toInt();
        if (n < 1 || n > 255) return false;
    }
    return true;
}

bool puerto_valido(const QVariant& texto)
{
    if (texto.isNull()) return false;
    const qsizetype n = texto.toString().size();
    return n >= 1 && n <= 5;
}

} // namespace core
