// A node of the historian's tree, as the access interface hands it out.  Its
// children and tags are read once when the connection opens; its batches are
// asked of the file at every call.  A node keeps its own name and a weak link
// to its parent, never its whole path, so its memory does not grow with its
// depth; nor does destroying a deep chain take a stack frame per level.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "access/INode.h"
#include "adapter/HistorianStore.h"

namespace historian {

class HistorianNode final : public orvid::INode {
public:
    HistorianNode(std::shared_ptr<HistorianStore> hStore, std::int64_t id, runtime::String name) noexcept;
    HistorianNode(const HistorianNode&) = delete;
    HistorianNode& operator=(const HistorianNode&) = delete;
    ~HistorianNode() override;

    runtime::String GetName() override;
    std::int32_t GetNumNodes() override;
    std::int32_t GetNumTags() override;
    // Throw ArgumentOutOfRangeException for an index outside the children.
    runtime::Ref<orvid::INode> GetNode(std::int32_t index) override;
    runtime::Ref<orvid::ITag> GetTag(std::int32_t index) override;
    // Batches of this node that overlap [start, end] (both included), by begin;
    // null when there is none.
    runtime::Ref<orvid::BatchInfoList> GetActiveBatches(runtime::DateTime start, runtime::DateTime end) override;
    // The batch of this node that the name and hint select; throws
    // ArgumentException naming the batch when the node has none of that name.
    orvid::BatchInfo GetBatchInfo(const runtime::String& name, runtime::DateTime hint) override;

    // Used only while the tree is loaded: the child learns its parent.
    static void AddNode(const runtime::Ref<HistorianNode>& hParent, runtime::Ref<HistorianNode> hChild);
    void AddTag(runtime::Ref<orvid::ITag> hTag);
    // The names from the top joined by "/", made when a message needs it.
    std::string Path() const;

private:
    std::shared_ptr<HistorianStore> m_hStore;
    std::int64_t m_id;
    runtime::String m_strName;
    std::weak_ptr<const HistorianNode> m_hParent;
    std::vector<runtime::Ref<HistorianNode>> m_vecNodes;
    std::vector<runtime::Ref<orvid::ITag>> m_vecTags;
};

}  // namespace historian
