#pragma once

#include "model/ModelTypes.h"

#include <QList>
#include <QString>

// Sorts the computer list: the user's own online computers (the local one first), then the
// computers of other accounts by owner (online first), then the own offline computers. The
// rule-by-rule comparison (Node::compare) is cyclic while the local computer is offline, so
// the list is sorted by a key instead: an offline local computer heads the own offline
// computers when another account's computer is listed, and the whole list otherwise.
void sortNodeList(QList<NodePtr>& nodes, const Node* localNode);
