// The batches of a node: which were active in a time range, and when a named
// one began and ended.  The access library is asked at every call; the tree
// stores nothing about batches.
#include <memory>
#include <string>

#include "access/BatchInfo.h"
#include "interface/Conversions.h"
#include "interface/Handles.h"
#include "interface/StatusFrame.h"
#include "values/Vector.h"
#include "model/Node.h"

namespace kelbo {

namespace {

// Name, zero byte, begin, zero byte, end; the times as full 64-bit decimal
// Unix seconds, -1 where the access library gives no time.  The host splits
// the text at the two zero bytes.
BasicString BatchText(const orvid::BatchInfo& rBatch) {
    BasicString strText = ManagedStringToBasicString(rBatch.name);
    const std::string strBegin = std::to_string(ManagedTimeToUnixTime(rBatch.begin));
    const std::string strEnd = std::to_string(ManagedTimeToUnixTime(rBatch.end));
    strText.reserve(strText.size() + strBegin.size() + strEnd.size() + 2);
    strText.push_back('\0');
    strText += strBegin;
    strText.push_back('\0');
    strText += strEnd;
    return strText;
}

}  // namespace

std::unique_ptr<Vector> Node::GetActiveBatches(std::int64_t timeStart, std::int64_t timeEnd) const {
    const runtime::DateTime start = UnixTimeToManagedTime(timeStart);
    const runtime::DateTime end = UnixTimeToManagedTime(timeEnd);
    const runtime::Ref<orvid::BatchInfoList> hBatches = m_hNode->GetActiveBatches(start, end);
    const std::int32_t count = hBatches ? hBatches->Count() : 0;
    auto pVector = std::make_unique<Vector>(count > 0 ? static_cast<std::uint64_t>(count) : 0u);
    for (std::int32_t i = 0; i < count; ++i) {
        pVector->SetString(static_cast<std::uint64_t>(i), BatchText((*hBatches)[i]));
    }
    return pVector;
}

void Node::GetBatchInfo(const char* szBatch, std::int64_t timeHint, std::int64_t& rtimeStart,
                        std::int64_t& rtimeEnd) const {
    const runtime::DateTime hint = UnixTimeToManagedTime(timeHint);
    const runtime::String batch = TextToManagedString(szBatch);
    const orvid::BatchInfo info = m_hNode->GetBatchInfo(batch, hint);
    rtimeStart = ManagedTimeToUnixTime(info.begin);
    rtimeEnd = ManagedTimeToUnixTime(info.end);
}

}  // namespace kelbo

extern "C" {

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_nodeGetActiveBatches(kelbo2_node_struct* hNode, kelbo2_long timeStart,
                                                                      kelbo2_long timeEnd,
                                                                      kelbo2_vector_struct** phVector) KELBO2_NOEXCEPT {
    if (hNode == nullptr || timeStart < 0 || timeEnd < 0 || timeEnd < timeStart || phVector == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    return kelbo::StatusFrame([&] {
        std::unique_ptr<kelbo::Vector> pVector =
            kelbo::GetNode(hNode)->GetActiveBatches(std::int64_t{timeStart}, std::int64_t{timeEnd});
        *phVector = kelbo::ToHandle(pVector.release());
        return KELBO2_STATUS_OK;
    });
}

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_nodeGetBatchTimes(kelbo2_node_struct* hNode, const char* szBatch,
                                                                   kelbo2_long timeHint, kelbo2_long* ptimeStart,
                                                                   kelbo2_long* ptimeEnd) KELBO2_NOEXCEPT {
    if (hNode == nullptr || szBatch == nullptr || timeHint < 0 || ptimeStart == nullptr || ptimeEnd == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    return kelbo::StatusFrame([&] {
        std::int64_t timeStart = 0;
        std::int64_t timeEnd = 0;
        kelbo::GetNode(hNode)->GetBatchInfo(szBatch, std::int64_t{timeHint}, timeStart, timeEnd);
        *ptimeStart = kelbo::NarrowTime(timeStart);
        *ptimeEnd = kelbo::NarrowTime(timeEnd);
        return KELBO2_STATUS_OK;
    });
}

}  // extern "C"
