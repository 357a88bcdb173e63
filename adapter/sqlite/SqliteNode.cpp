#include "adapter/sqlite/SqliteNode.h"

#include "adapter/sqlite/BatchCatalog.h"
#include "adapter/core/FailureLog.h"

namespace historian {

HistorianNode::HistorianNode(std::shared_ptr<HistorianStore> hStore, std::int64_t id, runtime::String name) noexcept
    : TreeNode(hStore, std::move(name), {u"HistorianNode::GetNode", u"HistorianNode::GetTag"}),
      m_hStore(std::move(hStore)),
      m_id(id) {}

runtime::Ref<orvid::BatchInfoList> HistorianNode::GetActiveBatches(runtime::DateTime start, runtime::DateTime end) {
    return Logged(*m_hStore, u"HistorianNode::GetActiveBatches", [&] {
        return ActiveBatches(m_hStore->Read().Statements(), m_id, start, end);
    });
}

orvid::BatchInfo HistorianNode::GetBatchInfo(const runtime::String& name, runtime::DateTime hint) {
    return Logged(*m_hStore, u"HistorianNode::GetBatchInfo", [&] {
        const SelectedBatch batch = SelectBatchOfNode(m_hStore->Read().Statements(), name, hint, m_id, Path());
        return orvid::BatchInfo{name, batch.Begin(), batch.End()};
    });
}

}  // namespace historian
