/*
 * Sorts the computer list by precomputed keys. keyOf() turns a computer into a key, before()
 * compares two keys and then the ids, and sortNodeList() orders a whole list with them.
 * NodeOrder::sort() starts with such a full sort and stores the keys; while its context stays the
 * same, later calls move just the changed computer. The stored keys are found by address and also
 * feed the count of other accounts, so forget() and reset() must follow what leaves the list.
 */
#include "model/NodeOrder.h"

#include "text/StringExtras.h"
#include "model/Node.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

// The values are the sort ranks: a lower group comes first.
enum Group { OwnOnline = 0, OtherAccounts = 1, OwnOffline = 2 };

NodeOrder::Key keyOf(const Node& node, const Node* localNode, bool otherAccountsListed)
{
    const bool local = &node == localNode;
    // The key of an offline local computer depends on the rest of the list. With no other account
    // listed it gets group 0 and notLocal false, which heads everything; with one listed it stays
    // in group 2 and heads the own offline computers.
    int group = OwnOffline;
    if (node.hasHost())
        group = OtherAccounts;
    else if (node.online() || (local && !otherAccountsListed))
        group = OwnOnline;
    // A computer with a host counts as not local even if it is the local one, so group 1 is
    // ordered by owner alone before the online state.
    return {group, node.hasHost() || !local, node.host(), !node.online()};
}

bool before(const NodeOrder::Key& a, const Node& nodeA, const NodeOrder::Key& b, const Node& nodeB)
{
    // false sorts before true, so the local computer leads its group.
    const auto ranks = [](const NodeOrder::Key& key) { return std::tie(key.group, key.notLocal); };
    if (ranks(a) != ranks(b))
        return ranks(a) < ranks(b);
    if (a.host != b.host)
        return a.host < b.host;
    if (a.offline != b.offline)
        return !a.offline;
    const int byNumber = compareWithNumbers(nodeA.nodeId(), nodeB.nodeId());
    if (byNumber != 0)
        return byNumber < 0;
    // Different ids that compareWithNumbers() holds equal are still told apart by their text.
    // Bisection relies on this: each computer has exactly one place.
    return nodeA.nodeId() < nodeB.nodeId();
}

bool anyOtherAccount(const QList<NodePtr>& nodes)
{
    return std::any_of(nodes.cbegin(), nodes.cend(), [](const NodePtr& node) { return node->hasHost(); });
}

} // namespace

void sortNodeList(QList<NodePtr>& nodes, const Node* localNode)
{
    const bool otherAccountsListed = anyOtherAccount(nodes);
    struct Keyed
    {
        NodeOrder::Key key;
        NodePtr node;
    };
    // Each key is computed once and travels with its computer, instead of being rebuilt at every
    // comparison.
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(nodes.size()));
    for (const NodePtr& node : nodes)
        keyed.push_back({keyOf(*node, localNode, otherAccountsListed), node});
    const auto ordered = [](const Keyed& a, const Keyed& b) { return before(a.key, *a.node, b.key, *b.node); };
    // Most records leave the order as it is: then one pass over neighbours is all it costs.
    if (std::is_sorted(keyed.cbegin(), keyed.cend(), ordered))
        return;
    std::sort(keyed.begin(), keyed.end(), ordered);
    for (qsizetype index = 0; index < nodes.size(); ++index)
        nodes[index] = std::move(keyed[size_t(index)].node);
}

void NodeOrder::reset()
{
    m_keys.clear();
    m_otherAccounts = 0;
    m_inOrder = false;
}

void NodeOrder::forget(const Node* node)
{
    const auto known = m_keys.constFind(node);
    if (known == m_keys.cend())
        return;
    m_otherAccounts -= known->host.isNull() ? 0 : 1;
    m_keys.erase(known);
}

void NodeOrder::remember(const Node* node, const Key& key)
{
    // The old key's share leaves m_otherAccounts first; inserting over it would count the same
    // computer twice.
    forget(node);
    m_keys.insert(node, key);
    m_otherAccounts += key.host.isNull() ? 0 : 1;
}

void NodeOrder::sort(QList<NodePtr>& nodes, const Node* localNode, const Node* changed)
{
    // Only the changed computer can have changed its host since the last sort: the count of
    // the others stands.
    const auto known = changed ? m_keys.constFind(changed) : m_keys.cend();
    const bool knownHost = known != m_keys.cend() && !known->host.isNull();
    const bool changedHost = changed && changed->hasHost();
    // The changed computer's old share is taken out and its new one added. If it was the only one
    // with a host and has lost it, 1 - 1 + 0 gives 0: no other account is listed, the context
    // differs and the whole list is sorted again.
    const bool otherAccountsListed = m_inOrder ? m_otherAccounts - (knownHost ? 1 : 0) + (changedHost ? 1 : 0) > 0 : anyOtherAccount(nodes);
    const Context context{localNode, otherAccountsListed};
    // A new context can alter the key of a computer that did not change itself, so the stored keys
    // no longer describe the order and are all rebuilt.
    if (!m_inOrder || context != m_context) {
        sortNodeList(nodes, localNode);
        m_keys.clear();
        m_otherAccounts = 0;
        for (const NodePtr& node : nodes)
            remember(node.get(), keyOf(*node, localNode, context.otherAccountsListed));
        m_context = context;
        m_inOrder = true;
        return;
    }
    if (!changed)
        return;
    const Key key = keyOf(*changed, localNode, context.otherAccountsListed);
    if (known != m_keys.cend() && *known == key)
        return;
    // Every other computer keeps the key it was sorted by: bisect among them, by the changed
    // computer's old key to find it, by its new one to place it. A new one was appended.
    auto from = nodes.end();
    if (known != m_keys.cend()) {
        const Key old = *known;
        // The list is still ordered by the old keys here. The search stops at the wanted computer
        // because the comparison is false for it.
        from = std::lower_bound(nodes.begin(), nodes.end(), changed, [&](const NodePtr& node, const Node* wanted) {
            return node.get() != wanted && before(m_keys.value(node.get()), *node, old, *wanted);
        });
    } else if (!nodes.isEmpty() && nodes.back().get() == changed) {
        from = nodes.end() - 1;
    }
    // If bisection did not land on the computer, it is searched for one by one; if it is not in
    // the list at all, nothing is moved or remembered.
    if (from == nodes.end() || from->get() != changed)
        from = std::find_if(nodes.begin(), nodes.end(), [changed](const NodePtr& node) { return node.get() == changed; });
    if (from == nodes.end())
        return;
    NodePtr moved = std::move(*from);
    nodes.erase(from);
    // With the changed computer taken out, the rest is in order by the stored keys, as bisection
    // requires. It goes before the first one that does not precede its new key.
    const auto place = std::lower_bound(nodes.begin(), nodes.end(), moved, [&](const NodePtr& node, const NodePtr& wanted) {
        return before(m_keys.value(node.get()), *node, key, *wanted);
    });
    nodes.insert(place, std::move(moved));
    remember(changed, key);
}
