// A node of the historian's tree, as the access interface hands it out.  Its
// children and tags are read once when the connection opens (TreeNode keeps
// them, with its name and a weak link to its parent, never its whole path);
// its batches are asked of the file at every call.
#pragma once

#include <cstdint>
#include <memory>

#include "adapter/sqlite/SqliteStore.h"
#include "adapter/core/TreeNode.h"

namespace historian::sqlite {

class SqliteNode final : public TreeNode {
public:
    SqliteNode(std::shared_ptr<SqliteStore> hStore, std::int64_t id, runtime::String name) noexcept;

    // Batches of this node that overlap [start, end] (both included), by begin;
    // null when there is none.
    runtime::Ref<orvid::BatchInfoList> GetActiveBatches(runtime::DateTime start, runtime::DateTime end) override;
    // The batch of this node that the name and hint select; throws
    // ArgumentException naming the batch when the node has none of that name.
    orvid::BatchInfo GetBatchInfo(const runtime::String& name, runtime::DateTime hint) override;

private:
    std::shared_ptr<SqliteStore> m_hStore;
    std::int64_t m_id;
};

}  // namespace historian::sqlite
