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
#include "adapter/sqlite/Queries.h"

namespace historian::sqlite {

// The time of the tag's newest sample, in milliseconds; false for none.
bool LatestSampleTime(Queries& rQueries, std::int64_t tagId, std::int64_t& rTime);

// Slot i of `values`: the value of the newest sample of tags[i]; slots
// without one are left as they are.  One statement reads every tag.
void ReadCurrentValues(Queries& rQueries, const std::vector<const TagInfo*>& tags, runtime::ObjectArray& rValues);

// Writes the tag's value at every observation into slot `column` of the
// observation's row, walking the tag's samples once in time order: one query
// for the sample at or before the first observation and one for the samples
// after it, read only as far as the last observation needs.  Slots without a
// value are left as they are.
void FillSeries(Queries& rQueries, const TagInfo& tag, const Observations& observations, std::size_t column);

// Every sample of the tag from `from` to `to` (milliseconds, both included),
// in time order.
runtime::Ref<runtime::ObjectArray> SamplesBetween(Queries& rQueries, const TagInfo& tag, std::int64_t from,
                                                  std::int64_t to);

}  // namespace historian::sqlite
