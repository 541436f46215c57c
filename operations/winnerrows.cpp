#include "operations/winnerrows.h"

#include "core/signos.h"

namespace operations {

namespace {
int number(const QVariant& v)
{
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : 0;
}
} // namespace

QString winningStatusText(const QVariant& status)
{
    if (status.isNull()) return QString();
    bool ok = false;
    const int s = status.toInt(&ok);
    if (!ok) return QString();
    switch (s) {
    case 0: return QStringLiteral("No Procesado");
    case 1: return QStringLiteral("Por Procesar");
    case 2: return QStringLiteral("Procesado");
    case 3: return QStringLiteral("-");
    case 4: return QStringLiteral("En Proceso");
    default: return QString();
    }
}

WinningCells winningCells(const WinningNumber& row)
{
    WinningCells out;
    const QString delivered = row.numpre.isNull() ? QString() : row.numpre.toString();
    QString n = delivered.trimmed();
    if (n.isEmpty()) return out;
    out.status = winningStatusText(row.status);

    const int codrul = number(row.codrul);
    if (codrul > 0) {
        out.number = core::symbolNumberText(codrul, n);
        return out;
    }
    if (number(row.codsim) > 0) {
        const int parts = n.size() == 2 ? 1 : n.size() == 4 ? 2 : n.size() == 6 ? 3 : 0;
        QStringList shown;
        for (int i = 0; i < parts; ++i) {
            const QString part = n.mid(i * 2, 2);
            QString name = core::nombre_animal(part);
            if (parts == 3) name = name.left(5);
            shown << part + QStringLiteral("-") + name;
        }
        out.number = shown.join(QStringLiteral(" / "));
        return out;
    }
    if (core::tipo_jugada(n).value_or(QString()) == QLatin1String("Z")) {
        out.number = delivered.left(3);
        out.sign = core::nombre_signo(delivered.mid(3, 1), row.codzod);
        return out;
    }
    out.number = n;
    return out;
}

} // namespace operations
