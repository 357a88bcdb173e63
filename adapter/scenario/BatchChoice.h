// Which batch a name and a time hint select, and which batches a time range
// meets, among the batches of one node or of the whole scenario: the batch of
// that name whose interval (both ends included) holds the hint, the latest
// begun of several; else the latest begun before the hint; else the earliest.
// A running batch holds every time from its begin on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/DateTime.h"
#include "runtime/String.h"
#include "access/BatchInfo.h"
#include "adapter/scenario/ScenarioModel.h"

namespace historian::scenario {

// Throws ArgumentException naming the batch (and the node, if given) when
// none of the batches has the name.
const BatchModel& SelectBatch(const std::vector<const BatchModel*>& batches, const runtime::String& name,
                              runtime::DateTime hint, const NodeModel* pNode);

// The batches of the node whose interval overlaps [start, end], by begin;
// null when there is none.
runtime::Ref<orvid::BatchInfoList> ActiveBatches(const NodeModel& node, runtime::DateTime start, runtime::DateTime end);

orvid::BatchInfo DescribeBatch(const BatchModel& batch);

}  // namespace historian::scenario
