// Batches in the file: selecting one by name and time hint (as
// SelectedBatch.h says), listing those active on a node, and reading the
// batch record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "access/BatchInfo.h"
#include "runtime/Object.h"
#include "runtime/Ref.h"
#include "adapter/core/SelectedBatch.h"
#include "adapter/core/TagInfo.h"
#include "runtime/Array.h"
#include "adapter/sqlite/ReadSession.h"

namespace historian::sqlite {

// Batch names are those that PresentedName makes of the stored bytes, in the
// lists and in the selection: a name that is not well-formed UTF-8 or holds a
// zero byte is found by the name it is listed with, as on a server.

// The batch that the name and hint select among all batches of the name, or
// among those of one node when `pNodeId` is given; ArgumentException naming
// the batch (and `nodePath`) when there is none.
SelectedBatch ReadSelectedBatch(ReadSession& rSession, const runtime::String& name, runtime::DateTime hint,
                                const std::int64_t* pNodeId, const std::string& nodePath);

// Batches of the node overlapping [start, end], ordered by begin; null for none.
runtime::Ref<orvid::BatchInfoList> ReadActiveBatches(ReadSession& rSession, std::int64_t nodeId,
                                                      runtime::DateTime start, runtime::DateTime end);

// Slot i: the recorded value of tags[i] for the batch, left as it is for none.
void ReadBatchValues(ReadSession& rSession, const TagList& tags, std::int64_t batchId,
                     runtime::ObjectArray& rValues);

}  // namespace historian::sqlite
