#include "model/NodeOrder.h"

#include "model/Node.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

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

int compareNodeIds(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            // Compare the two runs as numbers of any length: skip leading zeros, then the
            // longer run is the larger number, else the first differing digit decides.
            const qsizetype runA = i;
            const qsizetype runB = j;
            while (i < a.size() && isAsciiDigit(a[i]))
                ++i;
            while (j < b.size() && isAsciiDigit(b[j]))
                ++j;
            qsizetype digitsA = runA;
            qsizetype digitsB = runB;
            while (digitsA < i - 1 && a[digitsA] == QLatin1Char('0'))
                ++digitsA;
            while (digitsB < j - 1 && b[digitsB] == QLatin1Char('0'))
                ++digitsB;
            if (i - digitsA != j - digitsB)
                return i - digitsA < j - digitsB ? -1 : 1;
            for (; digitsA < i; ++digitsA, ++digitsB) {
                if (a[digitsA] != b[digitsB])
                    return a[digitsA] < b[digitsB] ? -1 : 1;
            }
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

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
        const int byNumber = compareNodeIds(a.node->nodeId(), b.node->nodeId());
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
