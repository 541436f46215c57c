#include "reconciliation/rows.h"

#include "core/amounts.h"
#include "core/report.h"

#include <cmath>

namespace reconciliation {

QString agencyRowText(const QString& codven, const QString& nomven)
{
    return codven + QStringLiteral(" - ") + nomven.left(20);
}

bool skipReconciliationRow(const QVariant& deuda, const QVariant& cuenta, const QVariant& movimiento,
                           const QVariant& deposito)
{
    const QString cells[4] = {figureText(deuda), figureText(cuenta), figureText(movimiento), figureText(deposito)};
    return skipShownRow(cells);
}

bool skipShownRow(const QString* cells)
{
    // A Null or unreadable figure shows an empty cell, never "0".
    for (int i = 0; i < 4; ++i)
        if (cells[i] != QLatin1String("0")) return false;
    return true;
}

QString figureText(const QVariant& amount)
{
    if (amount.isNull()) return QString();
    bool ok = false;
    const QString text = core::formato_monto(amount, &ok);
    return ok ? text : QString();
}

QColor statusColour(const QString& status, ColourPath path)
{
    if (status == QLatin1String("2")) return QColor(192, 64, 0);
    if (status == QLatin1String("3")) {
        if (path == ColourPath::FullLoad) return QColor(128, 0, 128);
        if (path == ColourPath::Refresh) return QColor(255, 0, 0);
    }
    return QColor(0, 0, 0);
}

const QStringList& movementTypeItems()
{
    static const QStringList items = {QStringLiteral("DIFERENCIA"), QStringLiteral("PRESTAMO  "), QStringLiteral("CUOTA     ")};
    return items;
}

QString movementTypeText(const QVariant& tipmov)
{
    if (tipmov.isNull()) return QString();
    bool ok = false;
    const qlonglong code = tipmov.toLongLong(&ok);
    if (!ok || code < 1 || code > 3) return QString();
    return movementTypeItems().at(int(code - 1));
}

MovementSave movementToSave(const QString& typeText, const QString& amountText, const QVariant& untouched)
{
    MovementSave out;
    const QString word = typeText.trimmed();
    static const QStringList words = {QStringLiteral("DIFERENCIA"), QStringLiteral("PRESTAMO"), QStringLiteral("CUOTA")};
    const int index = int(words.indexOf(word));
    if (index < 0) return out;
    double amount = 0;
    if (!untouched.isNull()) {
        amount = untouched.toDouble();
    } else {
        bool ok = false;
        const QString units = core::typedAmountUnits(amountText, &ok);
        if (!ok) return out;
        amount = units.toDouble();
    }
    out.type = index + 1;
    if (out.type == 2) amount = -std::fabs(amount);
    out.amount = amount;
    out.valid = amount != 0;
    return out;
}

QString negatedTotalText(const QVariant& total, QVariant* raw)
{
    QVariant negated;
    if (!total.isNull()) {
        bool integral = false;
        const qlonglong n = total.toLongLong(&integral);
        negated = integral ? QVariant(-n) : QVariant(-total.toDouble());
    }
    if (raw) *raw = negated;
    if (negated.isNull()) return QStringLiteral("0");
    bool ok = false;
    const QString text = core::formato_monto(negated, &ok);
    return ok ? text : QStringLiteral("0");
}

namespace {

QString amountField(const QVariant& v, int width)
{
    if (v.isNull()) return QString(width, QLatin1Char(' '));
    bool ok = false;
    const QString text = core::formato_monto(v, &ok);
    if (!ok) return QString(width, QLatin1Char(' '));
    return core::rellenar_izq(QVariant(text), width, QStringLiteral(" "));
}

} // namespace

QStringList dayAccountLines(const std::vector<DayAccountRow>& rows)
{
    if (rows.empty()) return {QStringLiteral("<no hay información>")};
    const QString separator(78, QLatin1Char('-'));
    QStringList lines;
    lines << QStringLiteral("LOTERIA") + QString(16, QLatin1Char(' ')) + QStringLiteral("TP") + QString(12, QLatin1Char(' '))
                 + QStringLiteral("MONTO") + QString(4, QLatin1Char(' ')) + QStringLiteral("COMISION")
                 + QString(5, QLatin1Char(' ')) + QStringLiteral("PREMIOS") + QString(7, QLatin1Char(' '))
                 + QStringLiteral("TOTAL");
    lines << separator;
    // Sums of stored units, as the reports sum them; a missing amount counts 0.
    qint64 sums[4] = {0, 0, 0, 0};
    const QString gap(2, QLatin1Char(' '));
    for (const DayAccountRow& r : rows) {
        // A missing lottery keeps its 30 columns; a present one is written as delivered.
        const QString lottery = r.xloteria.isNull() ? QString(30, QLatin1Char(' ')) : r.xloteria.toString().left(30);
        const QVariant* amounts[4] = {&r.xmonto, &r.xcomision, &r.xpremio, &r.xtotal};
        QString line = lottery;
        for (int i = 0; i < 4; ++i) {
            line += gap + amountField(*amounts[i], 10);
            sums[i] += core::amountOrZero(*amounts[i]);
        }
        lines << line;
    }
    lines << separator;
    QString total = QStringLiteral("TOTAL AGENCIA = ") + QString(15, QLatin1Char(' '));
    for (int i = 0; i < 4; ++i) {
        if (i > 0) total += QLatin1Char(' ');
        total += amountField(QVariant(sums[i]), 11);
    }
    lines << total;
    return lines;
}

} // namespace reconciliation
