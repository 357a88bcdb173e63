/*
 * Answers a node's batch queries and a tag's name and update time through the store they share. A
 * query hands the store's Read a callback that receives a session and writes its result to a local
 * captured by reference, which the method returns or converts afterwards. Nodes and tags hold the
 * store by shared_ptr, so it lives as long as they do.
 */
#include "adapter/postgres/PostgresNode.h"

#include "adapter/core/HistorianTime.h"
#include "adapter/postgres/PostgresReads.h"

namespace historian::postgres {

// The base class is initialised before the members, so it copies hStore before m_hStore takes it
// by move.
PostgresNode::PostgresNode(std::shared_ptr<PostgresStore> hStore, std::int64_t id, runtime::String name) noexcept
    : TreeNode(hStore, std::move(name), {u"PostgresNode::GetNode", u"PostgresNode::GetTag"}),
      m_hStore(std::move(hStore)),
      m_id(id) {}

runtime::Ref<orvid::BatchInfoList> PostgresNode::GetActiveBatches(runtime::DateTime start, runtime::DateTime end) {
    runtime::Ref<orvid::BatchInfoList> hList;
    m_hStore->Read(u"PostgresNode::GetActiveBatches",
                   [&](PostgresSession& rSession) { hList = ReadActiveBatches(rSession, m_id, start, end); });
    return hList;
}

orvid::BatchInfo PostgresNode::GetBatchInfo(const runtime::String& name, runtime::DateTime hint) {
    SelectedBatch batch;
    m_hStore->Read(u"PostgresNode::GetBatchInfo",
                   [&](PostgresSession& rSession) { batch = ReadSelectedBatch(rSession, name, hint, &m_id, Path()); });
    return orvid::BatchInfo{name, batch.Begin(), batch.End()};
}

PostgresTag::PostgresTag(std::shared_ptr<PostgresStore> hStore, runtime::String name, TagInfo info) noexcept
    : m_hStore(std::move(hStore)), m_strName(std::move(name)), m_info(info) {}

runtime::String PostgresTag::GetName() {
    m_hStore->ThrowIfClosed();
    return m_strName;
}

runtime::DateTime PostgresTag::GetUpdateTime() {
    std::int64_t time = 0;
    bool found = false;
    m_hStore->Read(u"PostgresTag::GetUpdateTime",
                   [&](PostgresSession& rSession) { found = ReadLatestTime(rSession, m_info.id, time); });
    // The flag decides, not the value: a time of 0 is a real sample time, 1970-01-01.
    return found ? FromUnixMilliseconds(time) : MinUtc();
}

}  // namespace historian::postgres
