#pragma once
// What the reconciliation windows hand each other: the day they work on and the agency row
// of the reconciliation list. The list sets it just before it opens a child window (the
// history sets the day of its own row); the children read it while they are open.

#include <QDate>
#include <QString>
#include <QVariant>

namespace reconciliation {

// The day of the rows shown (never the text of a date box).
extern QDate reconciliationDate;

// The reconciliation list's selected row, as its children read it.
struct SelectedAgency {
    QString code;       // the agency's raw code, three characters
    QString rowText;    // the row as shown: code, " - ", name
    QVariant total;     // the raw Total of the list's own date (Null when the server sent none)
};
extern SelectedAgency selectedAgency;

// Back to the state before any window set them.
void resetContext();

} // namespace reconciliation
