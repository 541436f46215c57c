#pragma once
// The agency the agency tree's selected node names: the node's text (code, " - ", name)
// and the code of the row it shows, taken from the row itself rather than from the text.

#include <QString>

namespace terms {

struct AgencyNode {
    QString text;  // as the node shows it, untrimmed
    QString code;  // three characters; empty when the tree has no selected row
};
AgencyNode selectedAgencyNode();

} // namespace terms
