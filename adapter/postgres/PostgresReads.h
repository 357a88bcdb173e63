// The reads of the server backend, each one statement for all its tags, run
// inside the caller's snapshot.  Their answers are those of the SQLite
// backend's readers for the same data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "access/BatchInfo.h"
#include "runtime/Array.h"
#include "runtime/Object.h"
#include "adapter/core/MemoryCap.h"
#include "adapter/core/Observations.h"
#include "adapter/core/SelectedBatch.h"
#include "adapter/core/TagInfo.h"
#include "adapter/postgres/PostgresSession.h"

namespace historian::postgres {

// Slot i: the newest sample of tags[i]; slots without one are left as they are.
void ReadCurrentValues(PostgresSession& rSession, const TagList& tags, runtime::ObjectArray& rValues);
// The time of the tag's newest sample in milliseconds; false for none.
bool ReadLatestTime(PostgresSession& rSession, std::int64_t tagId, std::int64_t& rTime);
// Slot t of each observation: the value of tags[t] at its time.
void ReadSeries(PostgresSession& rSession, const TagList& tags, const Observations& observations);

// The batch that the name and hint select among all batches of the name, or
// among those of one node when `pNodeId` is given; ArgumentException naming
// the batch (and `nodePath`) when there is none.
SelectedBatch ReadSelectedBatch(PostgresSession& rSession, const runtime::String& name, runtime::DateTime hint,
                                const std::int64_t* pNodeId, const std::string& nodePath);
runtime::Ref<orvid::BatchInfoList> ReadActiveBatches(PostgresSession& rSession, std::int64_t nodeId,
                                                      runtime::DateTime start, runtime::DateTime end);
// Slot i: the recorded value of tags[i] for the batch, left as it is for none.
void ReadBatchValues(PostgresSession& rSession, const TagList& tags, std::int64_t batchId,
                     runtime::ObjectArray& rValues);
// Per tag, every sample from `from` to `to` (milliseconds, both included);
// the cap is checked as each tag's array is made.
std::vector<runtime::Ref<runtime::ObjectArray>> ReadSamplesBetween(PostgresSession& rSession, const TagList& tags,
                                                                   std::int64_t from, std::int64_t to,
                                                                   const MemoryCap& cap);

}  // namespace historian::postgres
