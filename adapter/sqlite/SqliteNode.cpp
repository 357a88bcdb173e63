/*
 * Answers a node's batch queries by reading the file through the shared store, with failures
 * passing through Logged.
 */
#include "adapter/sqlite/SqliteNode.h"

#include "adapter/sqlite/BatchCatalog.h"
#include "adapter/core/FailureLog.h"

namespace historian::sqlite {

// The base is built first and gets a copy of hStore; only then is the pointer moved into the
// member.
SqliteNode::SqliteNode(std::shared_ptr<SqliteStore> hStore, std::int64_t id, runtime::String name) noexcept
    : TreeNode(hStore, std::move(name), {u"SqliteNode::GetNode", u"SqliteNode::GetTag"}),
      m_hStore(std::move(hStore)),
      m_id(id) {}

runtime::Ref<orvid::BatchInfoList> SqliteNode::GetActiveBatches(runtime::DateTime start, runtime::DateTime end) {
    return Logged(*m_hStore, u"SqliteNode::GetActiveBatches", [&] {
        // The temporary from Read lives until the whole expression is evaluated, so the session
        // stays lent while its statements run.
        return ActiveBatches(m_hStore->Read().Statements(), m_id, start, end);
    });
}

orvid::BatchInfo SqliteNode::GetBatchInfo(const runtime::String& name, runtime::DateTime hint) {
    return Logged(*m_hStore, u"SqliteNode::GetBatchInfo", [&] {
        const SelectedBatch batch = SelectBatchOfNode(m_hStore->Read().Statements(), name, hint, m_id, Path());
        return orvid::BatchInfo{name, batch.Begin(), batch.End()};
    });
}

}  // namespace historian::sqlite
