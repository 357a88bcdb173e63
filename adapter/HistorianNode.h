// A node of the historian's tree, as the access interface hands it out.  Its
// children and tags are read once when the connection opens; its batches are
// asked of the file at every call.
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
    // `path` is the node's names from the top joined by "/", for messages.
    HistorianNode(std::shared_ptr<HistorianStore> hStore, std::int64_t id, runtime::String name,
                  std::string path) noexcept;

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

    // Used only while the tree is loaded.
    void AddNode(runtime::Ref<orvid::INode> hNode);
    void AddTag(runtime::Ref<orvid::ITag> hTag);
    const std::string& Path() const noexcept { return m_path; }

private:
    std::shared_ptr<HistorianStore> m_hStore;
    std::int64_t m_id;
    runtime::String m_strName;
    std::string m_path;
    std::vector<runtime::Ref<orvid::INode>> m_vecNodes;
    std::vector<runtime::Ref<orvid::ITag>> m_vecTags;
};

}  // namespace historian
