#include "adapter/sqlite/TreeLoader.h"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "runtime/Exception.h"
#include "adapter/core/TreeNode.h"
#include "adapter/core/TreeTag.h"
#include "adapter/sqlite/TagValue.h"

namespace historian::sqlite {

namespace {

struct NodeRow {
    std::int64_t id = 0;
    std::optional<std::int64_t> parent;
    std::int64_t position = 0;
    std::string name;
    runtime::Ref<TreeNode> hNode;
};

// A reference to a node must be an integer id; anything else would be read
// as some other node
// (NULL: no node, allowed for a parent only).
void CheckNodeReference(const Statement& statement, int column, const char* table, const char* what,
                        bool nullAllowed) {
    const ColumnKind kind = statement.KindOf(column);
    if (kind == ColumnKind::Integer || (kind == ColumnKind::Null && nullAllowed)) return;
    ThrowBadTree(std::string(table) + " row " + std::to_string(statement.ColumnInt64(0)) + " has the " + what + " '" +
                 std::string(statement.ColumnText(column)) + "', which is not a node id.");
}

std::vector<NodeRow> ReadNodeRows(Queries& rQueries) {
    std::vector<NodeRow> rows;
    StatementUse use(rQueries.nodes);
    while (use->Step()) {
        NodeRow row;
        row.id = use->ColumnInt64(0);
        CheckNodeReference(*use, 1, "nodes", "parent", true);
        if (use->KindOf(1) != ColumnKind::Null) row.parent = use->ColumnInt64(1);
        row.position = use->ColumnInt64(2);
        row.name = std::string(use->ColumnText(3));
        rows.push_back(std::move(row));
    }
    // Grouped by parent as SQLite orders them: the top level (NULL) first.
    auto inTreeOrder = [](const NodeRow& a, const NodeRow& b) {
        return std::make_tuple(a.parent.has_value(), a.parent.value_or(0), a.position, a.id) <
               std::make_tuple(b.parent.has_value(), b.parent.value_or(0), b.position, b.id);
    };
    if (rQueries.treeInFileOrder && !std::is_sorted(rows.begin(), rows.end(), inTreeOrder)) {
        std::sort(rows.begin(), rows.end(), inTreeOrder);
    }
    return rows;
}

// Every node's parent links must end at a top-level node.  Each node is
// walked up to the nearest node already known to end there; a walk longer
// than the number of nodes is a cycle.
void CheckParents(const std::vector<NodeRow>& rows, const std::unordered_map<std::int64_t, std::size_t>& byId) {
    std::vector<bool> rooted(rows.size(), false);
    std::vector<std::size_t> chain;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        chain.clear();
        std::size_t current = i;
        while (!rooted[current] && rows[current].parent) {
            if (chain.size() > rows.size()) ThrowBadTree("the parents of node " + std::to_string(rows[i].id) + " form a cycle.");
            chain.push_back(current);
            const auto parent = byId.find(*rows[current].parent);
            if (parent == byId.end()) {
                ThrowBadTree("node " + std::to_string(rows[current].id) + " has a parent that does not exist.");
            }
            current = parent->second;
        }
        rooted[current] = true;
        for (std::size_t link : chain) rooted[link] = true;
    }
}

// A tag as it is read, before it joins its node.
struct TagRow {
    std::size_t node;  // index in the node rows
    std::int64_t position;
    TagInfo info;
    runtime::String name;
};

// The indexes of `tags` grouped by node in one stable pass (a counting sort:
// a million tags are grouped in a few milliseconds, where sorting them took
// a tenth of the open); `first[n]` is where node n's tags begin.
std::vector<std::size_t> GroupByNode(const std::vector<TagRow>& tags, std::size_t numNodes,
                                     std::vector<std::size_t>& first) {
    first.assign(numNodes + 1, 0);
    for (const TagRow& tag : tags) ++first[tag.node + 1];
    for (std::size_t n = 1; n <= numNodes; ++n) first[n] += first[n - 1];
    std::vector<std::size_t> next(first.begin(), first.end() - 1);
    std::vector<std::size_t> order(tags.size());
    for (std::size_t i = 0; i < tags.size(); ++i) order[next[tags[i].node]++] = i;
    return order;
}

void AddTags(Queries& rQueries, const std::shared_ptr<SqliteStore>& hStore, const std::vector<NodeRow>& rows,
             const std::unordered_map<std::int64_t, std::size_t>& byId) {
    std::vector<TagRow> tags;
    StatementUse use(rQueries.tags);
    while (use->Step()) {
        CheckNodeReference(*use, 1, "tags", "node", false);
        const auto node = byId.find(use->ColumnInt64(1));
        if (node == byId.end()) {
            ThrowBadTree("tag " + std::to_string(use->ColumnInt64(0)) + " belongs to a node that does not exist.");
        }
        TagInfo info;
        info.id = use->ColumnInt64(0);
        info.type = ParseTagValueType(use->ColumnText(4));
        info.step = use->ColumnInt64(5) != 0;
        tags.push_back(TagRow{node->second, use->ColumnInt64(2), info, runtime::String::FromUtf8(use->ColumnText(3))});
    }
    std::vector<std::size_t> first;
    std::vector<std::size_t> order = GroupByNode(tags, rows.size(), first);
    auto inNodeOrder = [&](std::size_t a, std::size_t b) {
        return std::tie(tags[a].position, tags[a].info.id) < std::tie(tags[b].position, tags[b].info.id);
    };
    // Made in tree order, so that a node's tags lie side by side.
    const auto hTable = std::make_shared<TagTable>(hStore, tags.size());
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const auto begin = order.begin() + static_cast<std::ptrdiff_t>(first[n]);
        const auto end = order.begin() + static_cast<std::ptrdiff_t>(first[n + 1]);
        // Files are mostly written node by node, and then a node's rows are in
        // order; an older file's query has ordered them already.
        if (rQueries.treeInFileOrder && !std::is_sorted(begin, end, inNodeOrder)) std::sort(begin, end, inNodeOrder);
        rows[n].hNode->ReserveTags(first[n + 1] - first[n]);
        for (auto it = begin; it != end; ++it) {
            TagRow& rRow = tags[*it];
            rows[n].hNode->AddTag(TagTable::Share(hTable, hTable->Add(std::move(rRow.name), rRow.info)));
        }
    }
}

NodeList ReadTree(Queries& rQueries, const std::shared_ptr<SqliteStore>& hStore) {
    std::vector<NodeRow> rows = ReadNodeRows(rQueries);
    std::unordered_map<std::int64_t, std::size_t> byId;
    byId.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) byId.emplace(rows[i].id, i);
    CheckParents(rows, byId);

    NodeList roots;
    for (NodeRow& row : rows) {
        row.hNode = runtime::New<TreeNode>(hStore, row.id, runtime::String::FromUtf8(row.name));
        std::string().swap(row.name);
    }
    // Rows come grouped by parent in position order, so appending keeps it.
    for (const NodeRow& row : rows) {
        if (row.parent) {
            TreeNode::AddNode(rows[byId.at(*row.parent)].hNode, row.hNode);
        } else {
            roots.push_back(row.hNode);
        }
    }
    AddTags(rQueries, hStore, rows, byId);
    return roots;
}

}  // namespace

NodeList LoadTree(const std::shared_ptr<SqliteStore>& hStore) {
    // One snapshot for the whole tree: nodes and tags of the same commit.
    return hStore->Within([&](ReadSession& rSession) { return ReadTree(rSession.Statements(), hStore); });
}

}  // namespace historian::sqlite
