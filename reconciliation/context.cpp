#include "reconciliation/context.h"

namespace reconciliation {

QDate reconciliationDate;
SelectedAgency selectedAgency;

void resetContext()
{
    reconciliationDate = QDate();
    selectedAgency = SelectedAgency();
}

} // namespace reconciliation
