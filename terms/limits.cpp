#include "terms/limits.h"

#include "core/amounts.h"
#include "core/globals.h"

#include <cmath>

namespace terms {

namespace {

std::optional<double> bound(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace

LimitRange parseLimitRange(const QString& text)
{
    LimitRange r;
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        r.upper = bound(text);
        return r;
    }
    r.lower = bound(text.left(slash));
    r.upper = bound(text.mid(slash + 1));
    return r;
}

std::vector<LimitItem> limitItems(const LimitRange& range, SubUnits subUnits)
{
    std::vector<LimitItem> items;
    const double scale = core::SYSTEM_MOD;
    if (scale <= 0) return items;
    const auto stored = [scale](double units) { return qint64(std::llround(units * scale)); };

    if (subUnits != SubUnits::None && range.low() < scale) {
        const double t = range.low() * 100 / scale;  // the lower bound in hundredths of a unit
        struct Sub {
            int hundredths;
            bool offered;
        };
        std::vector<Sub> subs;
        if (subUnits == SubUnits::Play) subs = {{1, t < 10}, {2, t < 10}, {5, t < 10}};
        subs.push_back({10, t <= 10});
        subs.push_back({20, t <= 20});
        subs.push_back({50, true});
        for (const Sub& s : subs) {
            if (!s.offered) continue;
            const qint64 amount = stored(s.hundredths / 100.0);
            // 0.50 keeps its two-decimal form in either display mode.
            items.push_back({s.hundredths == 50 ? core::formato_monto(amount) : core::mostrar_monto(amount), amount});
        }
    }

    const double low = range.low() / scale;
    const double high = range.high() / scale;
    double power = 1;
    for (int k = 0; k <= 8; ++k, power *= 10)
        for (int m : {1, 2, 5}) {
            const double units = m * power;
            if (low <= units && units <= high)
                items.push_back({core::separar_miles(QVariant(QString::number(qint64(units)))), stored(units)});
        }
    return items;
}

QString limitText(qint64 stored, bool minimum)
{
    if (minimum && double(stored) < core::SYSTEM_MOD) return core::mostrar_monto(stored);
    if (core::SYSTEM_MOD == 0) return QStringLiteral("0");
    // Grouped mode writes a fraction with "," as the amount routines do ("." groups thousands).
    if (core::groupedMode()) return core::mostrar_monto_miles(stored);
    return core::decimalText(double(stored) / core::SYSTEM_MOD);
}

const QStringList& limitNames()
{
    static const QStringList names = {QStringLiteral("JUGADA_MIN"), QStringLiteral("JUGADA_MIZ"), QStringLiteral("JUGADA_MIS"),
                                      QStringLiteral("JUGADA_MAX"), QStringLiteral("JUGADA_MAZ"), QStringLiteral("JUGADA_MAS"),
                                      QStringLiteral("VENTIK_MIN"), QStringLiteral("VENTIK_MAX")};
    return names;
}

const QStringList& rangeNames()
{
    static const QStringList names = {QStringLiteral("JUGMIN_SYS"), QStringLiteral("JUGMAX_SYS"), QStringLiteral("TIKMIN_SYS"),
                                      QStringLiteral("TIKMAX_SYS")};
    return names;
}

} // namespace terms
