#include "adapter/postgres/PostgresNode.h"

#include "runtime/Exception.h"
#include "adapter/HistorianTime.h"
#include "adapter/postgres/PostgresReads.h"

namespace historian::postgres {

namespace {

template <class T>
const runtime::Ref<T>& ItemAt(const std::vector<runtime::Ref<T>>& items, std::int32_t index, const char* what) {
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) {
        throw runtime::ArgumentOutOfRangeException(runtime::String::FromUtf8(
            std::string(what) + " index " + std::to_string(index) + " is out of range; there are " +
            std::to_string(items.size()) + "."));
    }
    return items[static_cast<std::size_t>(index)];
}

}  // namespace

PostgresNode::PostgresNode(std::shared_ptr<PostgresStore> hStore, std::int64_t id, runtime::String name,
                           std::string path) noexcept
    : m_hStore(std::move(hStore)), m_id(id), m_strName(std::move(name)), m_path(std::move(path)) {}

runtime::String PostgresNode::GetName() {
    m_hStore->ThrowIfClosed();
    return m_strName;
}

std::int32_t PostgresNode::GetNumNodes() {
    m_hStore->ThrowIfClosed();
    return static_cast<std::int32_t>(m_vecNodes.size());
}

std::int32_t PostgresNode::GetNumTags() {
    m_hStore->ThrowIfClosed();
    return static_cast<std::int32_t>(m_vecTags.size());
}

runtime::Ref<orvid::INode> PostgresNode::GetNode(std::int32_t index) {
    m_hStore->ThrowIfClosed();
    return ItemAt(m_vecNodes, index, "Node");
}

runtime::Ref<orvid::ITag> PostgresNode::GetTag(std::int32_t index) {
    m_hStore->ThrowIfClosed();
    return ItemAt(m_vecTags, index, "Tag");
}

runtime::Ref<orvid::BatchInfoList> PostgresNode::GetActiveBatches(runtime::DateTime start, runtime::DateTime end) {
    runtime::Ref<orvid::BatchInfoList> hList;
    m_hStore->Read(u"Node::GetActiveBatches",
                   [&](PostgresSession& rSession) { hList = ReadActiveBatches(rSession, m_id, start, end); });
    return hList;
}

orvid::BatchInfo PostgresNode::GetBatchInfo(const runtime::String& name, runtime::DateTime hint) {
    SelectedBatch batch;
    m_hStore->Read(u"Node::GetBatchInfo",
                   [&](PostgresSession& rSession) { batch = ReadSelectedBatch(rSession, name, hint, &m_id, m_path); });
    return orvid::BatchInfo{name, batch.Begin(), batch.End()};
}

void PostgresNode::AddNode(runtime::Ref<orvid::INode> hNode) { m_vecNodes.push_back(std::move(hNode)); }

void PostgresNode::AddTag(runtime::Ref<orvid::ITag> hTag) { m_vecTags.push_back(std::move(hTag)); }

PostgresTag::PostgresTag(std::shared_ptr<PostgresStore> hStore, runtime::String name, TagInfo info) noexcept
    : m_hStore(std::move(hStore)), m_strName(std::move(name)), m_info(info) {}

runtime::String PostgresTag::GetName() {
    m_hStore->ThrowIfClosed();
    return m_strName;
}

runtime::DateTime PostgresTag::GetUpdateTime() {
    std::int64_t time = 0;
    bool found = false;
    m_hStore->Read(u"Tag::GetUpdateTime",
                   [&](PostgresSession& rSession) { found = ReadLatestTime(rSession, m_info.id, time); });
    return found ? FromUnixMilliseconds(time) : MinUtc();
}

}  // namespace historian::postgres
