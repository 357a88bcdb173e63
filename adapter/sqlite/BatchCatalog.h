// Batches in the file: selecting one by name and time hint (as
// SelectedBatch.h says), listing those active on a node, and reading the
// batch record.
#pragma once

#include <cstdint>
#include <string>

#include "access/BatchInfo.h"
#include "runtime/Object.h"
#include "runtime/Ref.h"
#include "adapter/core/SelectedBatch.h"
#include "adapter/core/TagInfo.h"
#include "adapter/sqlite/Queries.h"

namespace historian::sqlite {

// The batch of that name anywhere in the tree; the reads of the connection,
// which name tags but no node, use this.  Throws ArgumentException naming the
// batch when there is none of that name.
SelectedBatch SelectBatch(Queries& rQueries, const runtime::String& name, runtime::DateTime hint);
// The batch of that name on one node; `nodePath` names the node in the message.
SelectedBatch SelectBatchOfNode(Queries& rQueries, const runtime::String& name, runtime::DateTime hint,
                                std::int64_t nodeId, const std::string& nodePath);

// Batches of the node overlapping [start, end], ordered by begin; null for none.
runtime::Ref<orvid::BatchInfoList> ActiveBatches(Queries& rQueries, std::int64_t nodeId, runtime::DateTime start,
                                                  runtime::DateTime end);

// The recorded value of the tag for the batch, or an empty slot.
runtime::Object BatchValue(Queries& rQueries, std::int64_t batchId, const TagInfo& tag);

}  // namespace historian::sqlite
