#include "adapter/sqlite/TreeLoader.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "runtime/Exception.h"
#include "adapter/core/TreeNode.h"
#include "adapter/core/TreeTag.h"

namespace historian::sqlite {

namespace {

struct NodeRow {
    std::int64_t id = 0;
    bool hasParent = false;
    std::int64_t parent = 0;
    std::int64_t position = 0;
    runtime::String name;
    runtime::Ref<TreeNode> hNode;
};

// A reference to a node must be an integer id; anything else would be read
// as some other node (NULL: no node, allowed for a parent only).
void CheckNodeReference(const Statement& statement, const Statement::Column& reference, const char* table,
                        const char* what, bool nullAllowed) {
    const ColumnKind kind = reference.Kind();
    if (kind == ColumnKind::Integer || (kind == ColumnKind::Null && nullAllowed)) return;
    ThrowBadTree(std::string(table) + " row " + std::to_string(statement.At(0).Int64()) + " has the " + what + " '" +
                 std::string(reference.Text()) + "', which is not a node id.");
}

std::vector<NodeRow> ReadNodeRows(Queries& rQueries) {
    std::vector<NodeRow> rows;
    StatementUse use(rQueries.nodes);
    while (use->Step()) {
        NodeRow row;
        row.id = use->At(0).Int64();
        const Statement::Column parent = use->At(1);
        CheckNodeReference(*use, parent, "nodes", "parent", true);
        row.hasParent = parent.Kind() != ColumnKind::Null;
        row.parent = parent.Int64();
        row.position = use->At(2).Int64();
        row.name = runtime::String::FromUtf8(use->At(3).Text());
        rows.push_back(std::move(row));
    }
    // Grouped by parent as SQLite orders them: the top level (NULL) first.
    auto inTreeOrder = [](const NodeRow& a, const NodeRow& b) {
        return std::make_tuple(a.hasParent, a.parent, a.position, a.id) <
               std::make_tuple(b.hasParent, b.parent, b.position, b.id);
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
        while (!rooted[current] && rows[current].hasParent) {
            if (chain.size() > rows.size()) ThrowBadTree("the parents of node " + std::to_string(rows[i].id) + " form a cycle.");
            chain.push_back(current);
            const auto parent = byId.find(rows[current].parent);
            if (parent == byId.end()) {
                ThrowBadTree("node " + std::to_string(rows[current].id) + " has a parent that does not exist.");
            }
            current = parent->second;
        }
        rooted[current] = true;
        for (std::size_t link : chain) rooted[link] = true;
    }
}

// The type by its stored name, or the open is refused naming the row.
TagValueType TypeOfRow(const Statement& statement, const Statement::Column& type) {
    const std::string_view name = type.Text();
    if (name == "float") return TagValueType::Float;
    if (name == "double") return TagValueType::Double;
    if (name == "string") return TagValueType::String;
    if (name == "integer") return TagValueType::Integer;
    ThrowBadTree("tags row " + std::to_string(statement.At(0).Int64()) + " has the value type '" + std::string(name) +
                 "', which is none of float, double, string and integer.");
}

// The node of a tag's row: files hold a node's tags side by side, so the node
// of the row before is asked first, and the map only when it changes.
class NodeFinder {
public:
    explicit NodeFinder(const std::unordered_map<std::int64_t, std::size_t>& byId) noexcept : m_rById(byId) {}
    std::size_t Find(const Statement& statement, const Statement::Column& node) {
        CheckNodeReference(statement, node, "tags", "node", false);
        const std::int64_t id = node.Int64();
        if (m_known && id == m_lastId) return m_lastIndex;
        const auto found = m_rById.find(id);
        if (found == m_rById.end()) {
            ThrowBadTree("tag " + std::to_string(statement.At(0).Int64()) + " belongs to a node that does not exist.");
        }
        m_known = true;
        m_lastId = id;
        m_lastIndex = found->second;
        return m_lastIndex;
    }

private:
    const std::unordered_map<std::int64_t, std::size_t>& m_rById;
    bool m_known = false;
    std::int64_t m_lastId = 0;
    std::size_t m_lastIndex = 0;
};

// The tags as their rows came, and whether the rows came in tree order: each
// node's rows side by side and, where the file's order counts, by position
// and id.  Then each run of rows is one node's tags as they are; otherwise
// the rows are read again for where each tag goes.
struct ReadTags {
    struct Run {
        std::size_t node;
        std::size_t begin;  // the run's first tag
    };
    std::vector<TreeTag*> tags;
    std::vector<Run> runs;
    bool inTreeOrder = true;
};

// Follows the rows as they come, for ReadTags::inTreeOrder.
class OrderWatch {
public:
    OrderWatch(std::size_t numNodes, bool positionsCount) : m_seen(numNodes, false), m_positionsCount(positionsCount) {}
    void Row(ReadTags& rRead, std::size_t node, std::int64_t position, std::int64_t id) {
        if (!rRead.inTreeOrder) return;
        if (rRead.runs.empty() || node != rRead.runs.back().node) {
            if (m_seen[node]) rRead.inTreeOrder = false;
            m_seen[node] = true;
            rRead.runs.push_back(ReadTags::Run{node, rRead.tags.size() - 1});
        } else if (m_positionsCount && std::make_pair(position, id) <= std::make_pair(m_position, m_id)) {
            rRead.inTreeOrder = false;
        }
        m_position = position;
        m_id = id;
    }

private:
    std::vector<bool> m_seen;
    const bool m_positionsCount;
    std::int64_t m_position = 0;
    std::int64_t m_id = 0;
};

// Every tag row, made into a tag of the table as it is read: the name goes
// from the row straight into the tag, and nothing of a row is kept but its
// tag.
ReadTags ReadTagRows(Queries& rQueries, TagTable& rTable, std::size_t numNodes,
                     const std::unordered_map<std::int64_t, std::size_t>& byId) {
    ReadTags read;
    NodeFinder finder(byId);
    OrderWatch watch(numNodes, rQueries.treeInFileOrder);
    StatementUse use(rQueries.tags);
    while (use->Step()) {
        const std::size_t node = finder.Find(*use, use->At(1));
        TagInfo info;
        info.id = use->At(0).Int64();
        info.type = TypeOfRow(*use, use->At(4));
        info.step = use->At(5).Int64() != 0;
        read.tags.push_back(&rTable.Add(runtime::String::FromUtf8(use->At(3).Text()), info));
        watch.Row(read, node, use->At(2).Int64(), info.id);
    }
    return read;
}

// A tag and where it goes in the tree, for rows that came out of tree order.
struct PlacedTag {
    std::size_t node;  // index in the node rows
    std::int64_t position;
    TreeTag* pTag;
};

// The rows once more, in the same snapshot and so in the same order, for the
// node and position of each tag.
std::vector<PlacedTag> PlaceTags(Queries& rQueries, const std::vector<TreeTag*>& tags,
                                 const std::unordered_map<std::int64_t, std::size_t>& byId) {
    std::vector<PlacedTag> placed;
    placed.reserve(tags.size());
    NodeFinder finder(byId);
    StatementUse use(rQueries.tags);
    while (use->Step() && placed.size() < tags.size()) {
        TreeTag* pTag = tags[placed.size()];
        if (use->At(0).Int64() != pTag->Info().id) break;
        placed.push_back(PlacedTag{finder.Find(*use, use->At(1)), use->At(2).Int64(), pTag});
    }
    if (placed.size() != tags.size()) {
        throw runtime::FileLoadException(
            runtime::String(u"The historian's tags came in another order when they were read again."));
    }
    return placed;
}

// The positions in `tags` grouped by node in one stable pass (a counting
// sort: a million tags are grouped in a few milliseconds, where sorting them
// took a tenth of the open); `first[n]` is where node n's tags begin.
std::vector<std::size_t> GroupByNode(const std::vector<PlacedTag>& tags, std::size_t numNodes,
                                     std::vector<std::size_t>& first) {
    first.assign(numNodes + 1, 0);
    for (const PlacedTag& tag : tags) ++first[tag.node + 1];
    for (std::size_t n = 1; n <= numNodes; ++n) first[n] += first[n - 1];
    std::vector<std::size_t> next(first.begin(), first.end() - 1);
    std::vector<std::size_t> order(tags.size());
    for (std::size_t i = 0; i < tags.size(); ++i) order[next[tags[i].node]++] = i;
    return order;
}

// Hangs tags that came out of tree order on their nodes, each node's by
// position and id where the file's order counts.
void AddPlacedTags(Queries& rQueries, const std::shared_ptr<TagTable>& hTable, const std::vector<NodeRow>& rows,
                   const std::vector<PlacedTag>& tags) {
    std::vector<std::size_t> first;
    std::vector<std::size_t> order = GroupByNode(tags, rows.size(), first);
    auto inNodeOrder = [&](std::size_t a, std::size_t b) {
        return std::make_pair(tags[a].position, tags[a].pTag->Info().id) <
               std::make_pair(tags[b].position, tags[b].pTag->Info().id);
    };
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const auto begin = order.begin() + static_cast<std::ptrdiff_t>(first[n]);
        const auto end = order.begin() + static_cast<std::ptrdiff_t>(first[n + 1]);
        if (rQueries.treeInFileOrder) std::sort(begin, end, inNodeOrder);
        rows[n].hNode->ReserveTags(first[n + 1] - first[n]);
        for (auto it = begin; it != end; ++it) rows[n].hNode->AddTag(TagTable::Share(hTable, *tags[*it].pTag));
    }
}

void AddTags(Queries& rQueries, const std::shared_ptr<SqliteStore>& hStore, const std::vector<NodeRow>& rows,
             const std::unordered_map<std::int64_t, std::size_t>& byId) {
    // Not counted first: a count reads the whole index of the table once
    // more, a twentieth of the open; the table grows by blocks instead.
    const auto hTable = std::make_shared<TagTable>(hStore, 0);
    const ReadTags read = ReadTagRows(rQueries, *hTable, rows.size(), byId);
    if (!read.inTreeOrder) {
        AddPlacedTags(rQueries, hTable, rows, PlaceTags(rQueries, read.tags, byId));
        return;
    }
    for (std::size_t r = 0; r < read.runs.size(); ++r) {
        const std::size_t end = r + 1 < read.runs.size() ? read.runs[r + 1].begin : read.tags.size();
        TreeNode& rNode = *rows[read.runs[r].node].hNode;
        rNode.ReserveTags(end - read.runs[r].begin);
        for (std::size_t t = read.runs[r].begin; t < end; ++t) rNode.AddTag(TagTable::Share(hTable, *read.tags[t]));
    }
}

NodeList ReadTree(Queries& rQueries, const std::shared_ptr<SqliteStore>& hStore) {
    std::vector<NodeRow> rows = ReadNodeRows(rQueries);
    std::unordered_map<std::int64_t, std::size_t> byId;
    byId.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) byId.emplace(rows[i].id, i);
    CheckParents(rows, byId);

    NodeList roots;
    for (NodeRow& row : rows) row.hNode = runtime::New<TreeNode>(hStore, row.id, std::move(row.name));
    // Rows come grouped by parent in position order, so appending keeps it.
    for (const NodeRow& row : rows) {
        if (row.hasParent) {
            TreeNode::AddNode(rows[byId.at(row.parent)].hNode, row.hNode);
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
