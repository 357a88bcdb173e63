// Batches: selecting one by name and time hint, listing those active on a
// node, and reading the batch record.
//
// Among the batches of one name the hint selects the one whose interval holds
// it (of several, the latest begun); else the latest begun before the hint;
// else the earliest.  Intervals include both ends, and a running batch holds
// every hint from its begin on.
#pragma once

#include <cstdint>
#include <string>

#include "access/BatchInfo.h"
#include "runtime/Object.h"
#include "runtime/Ref.h"
#include "adapter/sqlite/SqliteTag.h"
#include "adapter/sqlite/Queries.h"

namespace historian {

struct SelectedBatch {
    std::int64_t id = 0;
    std::int64_t begin = 0;  // milliseconds since the epoch
    std::int64_t end = 0;    // meaningful only when !running
    bool running = false;

    runtime::DateTime Begin() const;
    // A running batch ends at the maximum date-time.
    runtime::DateTime End() const;
    // The last millisecond whose samples belong to the batch: its end, or
    // while it runs the maximum date-time, the end that the batch lists give
    // it, so that samples already written beyond the machine's clock belong to
    // it too and the answer does not depend on that clock.
    std::int64_t LastMillisecond() const;
};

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

}  // namespace historian
