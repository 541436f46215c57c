#include "terms/agencynode.h"

#include "agencies/ctaven.h"
#include "core/windows.h"

namespace terms {

AgencyNode selectedAgencyNode()
{
    AgencyNode node;
    const agencies::ctaven* tree = core::existing<agencies::ctaven>();
    if (!tree) return node;
    node.text = tree->selectedNodeText();
    if (const agencies::AgencyRow* row = tree->selectedAgency())
        node.code = row->field[agencies::AgencyRow::fCodven].toString().left(3);
    return node;
}

} // namespace terms
