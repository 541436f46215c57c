#pragma once
// The agency's sale limits: the items each limit's pick list offers, built from the
// system's ranges, and the text a stored limit is shown with. Every item carries the
// stored amount it stands for, so a pick is saved as that amount and never read back
// from its text.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace terms {

// A system range as the server writes it: "lower/upper", both in stored units.
struct LimitRange {
    std::optional<double> lower;  // an empty or unreadable bound compares as 0
    std::optional<double> upper;
    double low() const { return lower.value_or(0); }
    double high() const { return upper.value_or(0); }
};
LimitRange parseLimitRange(const QString& text);

struct LimitItem {
    QString text;
    qint64 stored = 0;
    bool operator==(const LimitItem&) const = default;
};

// Which sub-unit items a list offers below one unit.
enum class SubUnits {
    None,    // maximum lists
    Play,    // minimum play: 0.01, 0.02, 0.05, 0.10, 0.20, 0.50
    Ticket,  // minimum ticket sale: 0.10, 0.20, 0.50
};

// The items of one list, in ascending order: the sub-unit items the range's lower bound
// allows (only when that bound is below one unit), then 1, 2, 5, 10 ... 500000000 units
// within the range.
std::vector<LimitItem> limitItems(const LimitRange& range, SubUnits subUnits);

// The text a stored limit shows: a minimum below one unit as an amount, anything else as
// units: in the grouped display mode grouped by thousands, a fraction after ",".
QString limitText(qint64 stored, bool minimum);

// The eight limits, in the order of the window's lists and of the save.
const QStringList& limitNames();
// The four ranges: of the minimum-play, maximum-play, minimum-ticket and maximum-ticket lists.
const QStringList& rangeNames();

} // namespace terms
