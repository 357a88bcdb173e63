// A node of the historian's tree, as the access interface hands it out.  Its
// children and tags are read once when the connection opens; its batches are
// asked of the file at every call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../access/INode.h"
#include "HistorianStore.h"

namespace historian {

class HistorianNode final : public access::INode {
public:
    // `path` is the node's names from the top joined by "/", for messages.
    HistorianNode(std::shared_ptr<HistorianStore> hStore, std::int64_t id, runtime::String name,
                  std::string path) noexcept;

    runtime::String GetName() override;
    std::int32_t GetNumNodes() override;
    std::int32_t GetNumTags() override;
    // Throw ArgumentOutOfRangeException for an index outside the children.
    runtime::Ref<access::INode> GetNode(std::int32_t index) override;
    runtime::Ref<access::ITag> GetTag(std::int32_t index) override;
    // Batches of this node that overlap [start, end] (both included), by begin;
    // null when there is none.
    runtime::Ref<access::BatchInfoList> GetActiveBatches(runtime::DateTime start, runtime::DateTime end) override;
    // The batch of this node that the name and hint select; throws
    // ArgumentException naming the batch when the node has none of that name.
    access::BatchInfo GetBatchInfo(const runtime::String& name, runtime::DateTime hint) override;

    // Used only while the tree is loaded.
    void AddNode(runtime::Ref<access::INode> hNode);
    void AddTag(runtime::Ref<access::ITag> hTag);
    const std::string& Path() const noexcept { return m_path; }

private:
    std::shared_ptr<HistorianStore> m_hStore;
    std::int64_t m_id;
    runtime::String m_strName;
    std::string m_path;
    std::vector<runtime::Ref<access::INode>> m_vecNodes;
    std::vector<runtime::Ref<access::ITag>> m_vecTags;
};

}  // namespace historian
