// A node and a tag of the historian in a server, as the access interface
// hands them out.  Children and tags are read once when the connection
// opens; batches and update times are asked of the server at every call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "adapter/core/TagInfo.h"
#include "adapter/core/TreeNode.h"
#include "adapter/postgres/PostgresStore.h"

namespace historian::postgres {

class PostgresNode final : public TreeNode {
public:
    PostgresNode(std::shared_ptr<PostgresStore> hStore, std::int64_t id, runtime::String name) noexcept;

    runtime::Ref<orvid::BatchInfoList> GetActiveBatches(runtime::DateTime start, runtime::DateTime end) override;
    orvid::BatchInfo GetBatchInfo(const runtime::String& name, runtime::DateTime hint) override;

private:
    std::shared_ptr<PostgresStore> m_hStore;
    std::int64_t m_id;
};

class PostgresTag final : public orvid::ITag {
public:
    PostgresTag(std::shared_ptr<PostgresStore> hStore, runtime::String name, TagInfo info) noexcept;

    runtime::String GetName() override;
    // The time of the newest sample, or the minimum date-time.
    runtime::DateTime GetUpdateTime() override;

    const TagInfo& Info() const noexcept { return m_info; }
    bool BelongsTo(const PostgresStore* pStore) const noexcept { return m_hStore.get() == pStore; }

private:
    std::shared_ptr<PostgresStore> m_hStore;
    runtime::String m_strName;
    TagInfo m_info;
};

}  // namespace historian::postgres
