#pragma once

#include "model/ModelTypes.h"

#include <QHash>
#include <QList>
#include <QString>

// Sorts the computer list: the user's own online computers (the local one first), then the
// computers of other accounts by owner (online first), then the own offline computers. The
// rule-by-rule comparison (Node::compare) is cyclic while the local computer is offline, so
// the list is sorted by a key instead: an offline local computer heads the own offline
// computers when another account's computer is listed, and the whole list otherwise.
void sortNodeList(QList<NodePtr>& nodes, const Node* localNode);

// Keeps one list in that order at the cost of the computers that moved: it remembers each
// computer's key at the last sort, so that a computer that changed (or is new) is found and put
// back at its place by bisection, and an unchanged one costs a look-up; it counts the computers
// of other accounts instead of looking for one. The result is the same list sortNodeList()
// gives: keys are unique, the sorted order is too.
class NodeOrder
{
public:
    // Puts the list in order after `changed` (nullptr: none in particular) changed its key or
    // was appended. Any other change of keys since the last call (the local computer, whether
    // another account's computer is listed) sorts the whole list.
    void sort(QList<NodePtr>& nodes, const Node* localNode, const Node* changed);
    // The computer left the list.
    void forget(const Node* node);
    // The list was emptied or replaced.
    void reset();

    struct Key
    {
        int group;
        bool notLocal;
        QString host;
        bool offline;
        bool operator==(const Key& other) const
        {
            return group == other.group && notLocal == other.notLocal && host == other.host && offline == other.offline;
        }
    };

private:
    struct Context
    {
        const Node* localNode = nullptr;
        bool otherAccountsListed = false;
        bool operator!=(const Context& other) const
        {
            return localNode != other.localNode || otherAccountsListed != other.otherAccountsListed;
        }
    };

    void remember(const Node* node, const Key& key);

    bool m_inOrder = false;
    Context m_context;
    QHash<const Node*, Key> m_keys;
    // Keys above whose host is not null.
    qsizetype m_otherAccounts = 0;
};
