// Reading a tag's samples: its newest value, its values at a series of
// equally spaced times, and its samples within a time range.
//
// At a time t a step tag, a string tag and an integer tag have the value of
// their newest sample at or before t.  Any other tag is interpolated linearly
// between the samples on either side of t and keeps its last value after its
// last sample.  Before the first sample there is no value, and neither where
// the sample before t (or, for interpolation, the one after it) holds no value
// of the tag's type (see TagValue.h).
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/Array.h"
#include "runtime/Object.h"
#include "adapter/core/Observations.h"
#include "adapter/core/TagInfo.h"
#include "adapter/core/MemoryCap.h"
#include "adapter/sqlite/ReadSession.h"

namespace historian::sqlite {

// The time of the tag's newest sample, in milliseconds; false for none.
bool ReadLatestTime(ReadSession& rSession, std::int64_t tagId, std::int64_t& rTime);

// Slot i of `values`: the value of the newest sample of tags[i]; slots
// without one are left as they are.  One statement reads every tag.
void ReadCurrentValues(ReadSession& rSession, const TagList& tags, runtime::ObjectArray& rValues);

// Slot t of each observation: the value of tags[t] at its time.  Each tag's
// samples are walked once in time order: one query for the sample at or
// before the first observation and one for the samples after it, read only
// as far as the last observation needs.  Slots without a value are left as
// they are.
void ReadSeries(ReadSession& rSession, const TagList& tags, const Observations& observations);

// Per tag, every sample from `from` to `to` (milliseconds, both included), in
// time order; the cap is checked as each tag's array is made.
std::vector<runtime::Ref<runtime::ObjectArray>> ReadSamplesBetween(ReadSession& rSession,
                                                                   const TagList& tags,
                                                                   std::int64_t from, std::int64_t to,
                                                                   const MemoryCap& cap);

}  // namespace historian::sqlite
