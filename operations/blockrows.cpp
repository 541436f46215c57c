#include "operations/blockrows.h"

#include "core/amounts.h"
#include "core/globals.h"
#include "core/signos.h"

namespace operations {

namespace {
int toInt(const QVariant& v)
{
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : 0;
}
bool digitOrStar(QChar c) { return (c >= u'0' && c <= u'9') || c == u'*'; }
} // namespace

QString blockNumberText(const QVariant& numero, const QVariant& codsim, const QVariant& codzod)
{
    QString n = numero.isNull() ? QString() : numero.toString();
    const int code = toInt(codsim);
    if (code == 0) {
        if (n.trimmed().size() == 4 && !digitOrStar(n.at(3))) {
            const QChar sign = n.at(3);
            n = n.left(3) + QStringLiteral(" ")
                + (sign == u'x' ? QStringLiteral("Todos") : core::nombre_signo(QString(sign), codzod));
        }
        if (n.trimmed().size() == 3 && !digitOrStar(n.at(2))) {
            const QChar sign = n.at(2);
            n = n.left(2) + QStringLiteral(" ")
                + (sign == u'x' ? QStringLiteral("Todos") : core::nombre_signo(QString(sign), codzod));
        }
        return n;
    }
    if (n.trimmed().size() != 2) return QString();
    return core::symbolNumberText(code, n.trimmed());
}

QString blockAmountText(const QVariant& monto)
{
    if (monto.isNull() || core::SYSTEM_MOD == 0) return QString();
    return core::decimalText(monto.toDouble() / core::SYSTEM_MOD);
}

QString blockFactorText(const QVariant& factor)
{
    const int f = toInt(factor);
    if (f <= 0) return QStringLiteral(" ");
    if (f <= 9) return QString::number(f) + QStringLiteral(".0");
    const QString digits = QString::number(f);
    return digits.left(1) + QStringLiteral(".") + digits.mid(1, 1);
}

QString blockLotteryCode(const QString& codlot)
{
    if (codlot.startsWith(QLatin1String("TODAS")) || codlot.trimmed() == QLatin1String("***")) return QStringLiteral("***");
    return codlot.left(3);
}

QString composeBlockNumber(const QString& number, bool signEnabled, const QString& sign)
{
    QString n = number.trimmed();
    const QString s = sign.trimmed();
    if (signEnabled && !s.isEmpty()) n += s == QLatin1String("Todos") ? QStringLiteral("x") : core::letra_signo(s);
    const int dash = n.indexOf(QLatin1Char('-'));
    return dash >= 0 ? n.left(dash) : n;
}

qint64 factorToSend(const QString& text)
{
    if (text.isEmpty()) return 0;
    QString digits = text;
    digits.remove(QLatin1Char('.'));
    return digits.toLongLong();
}

int lotteryKind(int stasim, int stamor, int stadbl) { return stasim * 2 + stamor * 3 + stadbl * 4; }

int blockNumberLength(int kind) { return kind == 2 ? 2 : kind == 4 ? 4 : 3; }

} // namespace operations
