#pragma once

#include "model/ModelTypes.h"

#include <QList>
#include <QString>

// Computer ids compared with runs of digits as numbers ("9" before "10"); < 0, 0 or > 0.
int compareNodeIds(const QString& a, const QString& b);

// Sorts the computer list: the user's own online computers (the local one first), then the
// computers of other accounts by owner (online first), then the own offline computers. The
// rule-by-rule comparison (Node::compare) is cyclic while the local computer is offline, so
// the list is sorted by a key instead: an offline local computer heads the own offline
// computers when another account's computer is listed, and the whole list otherwise.
void sortNodeList(QList<NodePtr>& nodes, const Node* localNode);
