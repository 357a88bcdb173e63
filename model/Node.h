// A node of the connection's tree, built with its whole subtree when the
// connection opens.  A child or tag that fails to build is logged and left
// out, so positions need not be the access library's indexes.  Neither the
// build nor the destruction recurses per level, so the depth of a tree is
// bounded by memory, not by the calling thread's stack.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "access/ILogger.h"
#include "access/INode.h"
#include "interface/Conversions.h"
#include "runtime/Ref.h"
#include "model/Tag.h"

namespace kelbo {

class Connection;
class Vector;

class Node {
public:
    Node(Connection* pConnection, orvid::ILogger& logger, runtime::Ref<orvid::INode> hNode);
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node();

    const BasicString& GetName() const noexcept { return m_strName; }
    std::uint64_t GetNumNodes() const noexcept { return m_vecNodes.size(); }
    Node* GetNode(std::uint64_t uNodeIndex) const noexcept { return m_vecNodes[uNodeIndex].get(); }
    std::uint64_t GetNumTags() const noexcept { return m_vecTags.size(); }
    Tag* GetTag(std::uint64_t uTagIndex) const noexcept { return m_vecTags[uTagIndex].get(); }

    // The batch list: one string cell per batch the access library reports.
    std::unique_ptr<Vector> GetActiveBatches(std::int64_t timeStart, std::int64_t timeEnd) const;
    // The begin and end of the batch that the name and hint select.
    void GetBatchInfo(const char* szBatch, std::int64_t timeHint, std::int64_t& rtimeStart,
                      std::int64_t& rtimeEnd) const;

private:
    friend class SubtreeBuilder;

    // Only the reference and the name: the subtree is built by the caller.
    Node(Connection* pConnection, runtime::Ref<orvid::INode> hNode);
    void BuildTags(orvid::ILogger& logger);
    void DestroyChildren() noexcept;

    // The owning connection.  The tree keeps its back-pointers as the model
    // prescribes: each node knows its connection and each tag its node, though
    // no query reads them.
    [[maybe_unused]] Connection* m_pConnection;
    runtime::Ref<orvid::INode> m_hNode;
    BasicString m_strName;
    std::vector<std::unique_ptr<Tag>> m_vecTags;
    std::vector<std::unique_ptr<Node>> m_vecNodes;
};

}  // namespace kelbo
