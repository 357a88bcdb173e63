/*
 * Compares batches with a hint or a range in Unix milliseconds, both ends included. SelectBatch
 * scans a list once for the best match of a name, while ActiveBatches filters one node's batches
 * and turns the matches into BatchInfo through DescribeBatch.
 */
#include "adapter/scenario/BatchChoice.h"

#include <limits>

#include "runtime/Exception.h"
#include "adapter/core/HistorianTime.h"

namespace historian::scenario {

namespace {

// A running batch gets the largest value, so the comparisons need no case of their own for a
// missing end.
std::int64_t EndOf(const BatchModel& batch) {
    return batch.end ? *batch.end : std::numeric_limits<std::int64_t>::max();
}

}  // namespace

const BatchModel& SelectBatch(const std::vector<const BatchModel*>& batches, const runtime::String& name,
                              runtime::DateTime hint, const NodeModel* pNode) {
    const std::string wanted = name.ToUtf8();
    const std::int64_t at = historian::ToUnixMilliseconds(hint);
    const BatchModel* pHolding = nullptr;
    const BatchModel* pBefore = nullptr;
    const BatchModel* pEarliest = nullptr;
    // One pass keeps a candidate for each rule. With batches 100-200 and 150-300 of the wanted
    // name, hint 180 picks the second (both hold it, 150 is later), 400 the second (latest begun
    // before), 50 the first (earliest). The strict comparisons let the first listed win when
    // begins are equal.
    for (const BatchModel* pBatch : batches) {
        if (pBatch->name != wanted) continue;
        const std::int64_t begin = pBatch->begin;
        if (begin <= at && at <= EndOf(*pBatch) && (!pHolding || begin > pHolding->begin)) pHolding = pBatch;
        if (begin < at && (!pBefore || begin > pBefore->begin)) pBefore = pBatch;
        if (!pEarliest || begin < pEarliest->begin) pEarliest = pBatch;
    }
    if (pHolding) return *pHolding;
    if (pBefore) return *pBefore;
    if (pEarliest) return *pEarliest;
    throw runtime::ArgumentException(runtime::String::FromUtf8(
        "There is no batch named '" + wanted + "'" + (pNode ? " on the node '" + pNode->Path() + "'" : "") + "."));
}

runtime::Ref<orvid::BatchInfoList> ActiveBatches(const NodeModel& node, runtime::DateTime start, runtime::DateTime end) {
    const std::int64_t from = historian::ToUnixMilliseconds(start);
    const std::int64_t to = historian::ToUnixMilliseconds(end);
    std::vector<orvid::BatchInfo> active;
    for (const BatchModel& batch : node.batches) {  // kept by begin
        // Touching is enough: a batch 100-200 meets the range 200-300.
        if (batch.begin <= to && from <= EndOf(batch)) active.push_back(DescribeBatch(batch));
    }
    if (active.empty()) return nullptr;
    return runtime::New<orvid::BatchInfoList>(std::move(active));
}

orvid::BatchInfo DescribeBatch(const BatchModel& batch) {
    return orvid::BatchInfo{runtime::String::FromUtf8(batch.name), historian::FromUnixMilliseconds(batch.begin),
                            batch.end ? historian::FromUnixMilliseconds(*batch.end) : historian::MaxUtc()};
}

}  // namespace historian::scenario
