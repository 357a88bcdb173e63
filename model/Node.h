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

    // The tags of a node live side by side in one block of slots, in the
    // order they were built: a tree of a million tags makes no allocation per
    // tag and no heap header per tag.  The block comes from the connection's
    // tag arena, or from the heap when the arena has no mapping to give.
    // The tags are destroyed in place by DestroyTags, which frees the memory
    // of any tag that had to be allocated alone; a heap block goes after
    // them, an arena's block with the connection.
    struct alignas(Tag) TagSlot {
        unsigned char bytes[sizeof(Tag)];
    };
    struct DestroyInPlace {
        void operator()(Tag* pTag) const noexcept { pTag->~Tag(); }
    };

    // Only the reference and the name: the subtree is built by the caller.
    Node(Connection* pConnection, runtime::Ref<orvid::INode> hNode);
    void BuildTags(orvid::ILogger& logger);
    void DestroyChildren() noexcept;
    void DestroyTags() noexcept;

    // The owning connection.  The tree keeps its back-pointers as the model
    // prescribes: each node knows its connection and each tag its node, though
    // no query reads them; the build finds the tag arena through it.
    Connection* m_pConnection;
    runtime::Ref<orvid::INode> m_hNode;
    BasicString m_strName;
    std::vector<std::unique_ptr<Tag, DestroyInPlace>> m_vecTags;
    std::vector<std::unique_ptr<Node>> m_vecNodes;
    // The slots of m_vecTags' tags, one per tag the access library counted;
    // those of tags that failed stay unused.  Null when there are no tags or
    // no block could be had.  m_pOwnTagSlots holds the block when it came
    // from the heap; every tag is destroyed before it.
    TagSlot* m_pTagSlots = nullptr;
    std::unique_ptr<TagSlot[]> m_pOwnTagSlots;
};

}  // namespace kelbo
