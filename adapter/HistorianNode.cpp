#include "adapter/HistorianNode.h"

#include "runtime/Exception.h"
#include "adapter/BatchCatalog.h"
#include "adapter/FailureLog.h"

namespace historian {

namespace {

template <class T>
const runtime::Ref<T>& At(const std::vector<runtime::Ref<T>>& items, std::int32_t index, const char* what) {
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) {
        throw runtime::ArgumentOutOfRangeException(runtime::String::FromUtf8(
            std::string(what) + " index " + std::to_string(index) + " is out of range; there are " +
            std::to_string(items.size()) + "."));
    }
    return items[static_cast<std::size_t>(index)];
}

}  // namespace

HistorianNode::HistorianNode(std::shared_ptr<HistorianStore> hStore, std::int64_t id, runtime::String name,
                             std::string path) noexcept
    : m_hStore(std::move(hStore)), m_id(id), m_strName(std::move(name)), m_path(std::move(path)) {}

runtime::String HistorianNode::GetName() {
    m_hStore->ThrowIfClosed();
    return m_strName;
}

std::int32_t HistorianNode::GetNumNodes() {
    m_hStore->ThrowIfClosed();
    return static_cast<std::int32_t>(m_vecNodes.size());
}

std::int32_t HistorianNode::GetNumTags() {
    m_hStore->ThrowIfClosed();
    return static_cast<std::int32_t>(m_vecTags.size());
}

runtime::Ref<orvid::INode> HistorianNode::GetNode(std::int32_t index) {
    return Logged(m_hStore->Log(), u"HistorianNode::GetNode", [&] {
        m_hStore->ThrowIfClosed();
        return At(m_vecNodes, index, "Node");
    });
}

runtime::Ref<orvid::ITag> HistorianNode::GetTag(std::int32_t index) {
    return Logged(m_hStore->Log(), u"HistorianNode::GetTag", [&] {
        m_hStore->ThrowIfClosed();
        return At(m_vecTags, index, "Tag");
    });
}

runtime::Ref<orvid::BatchInfoList> HistorianNode::GetActiveBatches(runtime::DateTime start, runtime::DateTime end) {
    return Logged(m_hStore->Log(), u"HistorianNode::GetActiveBatches", [&] {
        return ActiveBatches(m_hStore->Read().Statements(), m_id, start, end);
    });
}

orvid::BatchInfo HistorianNode::GetBatchInfo(const runtime::String& name, runtime::DateTime hint) {
    return Logged(m_hStore->Log(), u"HistorianNode::GetBatchInfo", [&] {
        const SelectedBatch batch = SelectBatchOfNode(m_hStore->Read().Statements(), name, hint, m_id, m_path);
        return orvid::BatchInfo{name, batch.Begin(), batch.End()};
    });
}

void HistorianNode::AddNode(runtime::Ref<orvid::INode> hNode) { m_vecNodes.push_back(std::move(hNode)); }

void HistorianNode::AddTag(runtime::Ref<orvid::ITag> hTag) { m_vecTags.push_back(std::move(hTag)); }

}  // namespace historian
