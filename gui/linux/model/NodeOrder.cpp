#include "model/NodeOrder.h"

#include "StringExtras.h"
#include "model/Node.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

enum Group { OwnOnline = 0, OtherAccounts = 1, OwnOffline = 2 };

struct SortKey
{
    int group;
    bool notLocal;
    QString host;
    bool offline;
    NodePtr node;
};

} // namespace

void sortNodeList(QList<NodePtr>& nodes, const Node* localNode)
{
    const bool otherAccountsListed =
        std::any_of(nodes.cbegin(), nodes.cend(), [](const NodePtr& node) { return node->hasHost(); });

    std::vector<SortKey> keys;
    keys.reserve(size_t(nodes.size()));
    for (const NodePtr& node : nodes) {
        const bool local = node.get() == localNode;
        int group = OwnOffline;
        if (node->hasHost())
            group = OtherAccounts;
        else if (node->online() || (local && !otherAccountsListed))
            group = OwnOnline;
        keys.push_back({group, node->hasHost() || !local, node->host(), !node->online(), node});
    }
    const auto before = [](const SortKey& a, const SortKey& b) {
        const auto ranks = [](const SortKey& key) { return std::tie(key.group, key.notLocal); };
        if (ranks(a) != ranks(b))
            return ranks(a) < ranks(b);
        if (a.host != b.host)
            return a.host < b.host;
        if (a.offline != b.offline)
            return !a.offline;
        const int byNumber = compareWithNumbers(a.node->nodeId(), b.node->nodeId());
        if (byNumber != 0)
            return byNumber < 0;
        return a.node->nodeId() < b.node->nodeId();
    };
    // Most records leave the order as it is: then one pass over neighbours is all it costs.
    if (std::is_sorted(keys.cbegin(), keys.cend(), before))
        return;
    std::sort(keys.begin(), keys.end(), before);
    for (qsizetype index = 0; index < nodes.size(); ++index)
        nodes[index] = std::move(keys[size_t(index)].node);
}
