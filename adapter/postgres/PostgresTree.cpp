/*
 * Builds the node tree in memory from two statements run on one session. The first pass links each
 * node to its parent as the rows arrive and records it by id; the second looks up each tag's node
 * in that map, so it can only run after the first. Damage found by the checks on either pass goes
 * to ThrowBadTree.
 */
#include "adapter/postgres/PostgresTree.h"

#include <unordered_map>
#include <vector>

#include "runtime/Exception.h"
#include "adapter/core/TreeNode.h"
#include "adapter/core/TreeTag.h"
#include "adapter/postgres/PostgresQueries.h"
#include "adapter/postgres/PostgresRows.h"

namespace historian::postgres {

namespace {

using NodeMap = std::unordered_map<std::int64_t, runtime::Ref<TreeNode>>;

// The recursive statement walks down from the top, so a node whose parents
// never reach the top (a cycle, a missing parent) is simply not in it.
NodeList AddNodes(PostgresSession& rSession, const std::shared_ptr<PostgresStore>& hStore, NodeMap& rById) {
    NodeList roots;
    std::int64_t total = 0;
    PostgresRows rows(rSession, kTreeNodes, PostgresParameters());
    while (rows.Next()) {
        const PostgresRow row = rows.Row();
        const std::int64_t id = row.Int64(0);
        auto hNode = runtime::New<TreeNode>(hStore, id, runtime::String::FromUtf8(row.Text(2)));
        if (row.IsNull(1)) {
            roots.push_back(hNode);
        } else {
            // Relies on a parent's row arriving before its children's: at() throws
            // std::out_of_range for an id that is not in the map yet.
            TreeNode::AddNode(rById.at(row.Int64(1)), hNode);
        }
        rById.emplace(id, std::move(hNode));
        total = row.Int64(3);
    }
    // Each row carries the same kind of total in column 3, and the last one read is compared with
    // the nodes collected: a total of 10 with 8 nodes in the map reports 2 unreachable.
    if (static_cast<std::size_t>(total) != rById.size()) {
        ThrowBadTree(std::to_string(total - static_cast<std::int64_t>(rById.size())) +
                     " nodes cannot be reached from the top (a missing parent or a cycle).");
    }
    return roots;
}

// The tags come in tree order; they are made once all are read, in one
// table of the size then known.
void AddTags(PostgresSession& rSession, const std::shared_ptr<PostgresStore>& hStore, const NodeMap& byId) {
    struct TagRow {
        // Borrowed from the node map, which holds the reference and outlives these rows.
        TreeNode* pNode;
        runtime::String name;
        TagInfo info;
    };
    std::vector<TagRow> tags;
    PostgresRows rows(rSession, kTreeTags, PostgresParameters());
    while (rows.Next()) {
        const PostgresRow row = rows.Row();
        const auto node = byId.find(row.Int64(1));
        if (node == byId.end()) {
            ThrowBadTree("tag " + std::to_string(row.Int64(0)) + " belongs to a node that does not exist.");
        }
        TagInfo info;
        info.id = row.Int64(0);
        info.type = ParseTagValueType(row.Text(3));
        info.step = row.Bool(4);
        tags.push_back(TagRow{node->second.get(), runtime::String::FromUtf8(row.Text(2)), info});
    }
    const auto hTable = std::make_shared<TagTable>(hStore, tags.size());
    for (TagRow& rRow : tags) {
        // The name is moved out, so the collected rows are spent after this loop.
        rRow.pNode->AddTag(TagTable::Share(hTable, hTable->Add(std::move(rRow.name), rRow.info)));
    }
}

}  // namespace

NodeList LoadTree(PostgresSession& rSession, const std::shared_ptr<PostgresStore>& hStore) {
    NodeMap byId;
    NodeList roots = AddNodes(rSession, hStore, byId);
    AddTags(rSession, hStore, byId);
    return roots;
}

}  // namespace historian::postgres
