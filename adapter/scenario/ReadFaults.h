// What the faults that fired on a read change in what it hands back: a slot
// of a tag given a value of another runtime type, a row replaced, made null
// or made shorter than the tags.
#pragma once

#include <vector>

#include "access/IConnection.h"
#include "adapter/scenario/ScenarioModel.h"

namespace historian::scenario {

using FiredFaults = std::vector<const FaultModel*>;

// One slot per tag (the current and batch reads).
void ApplyToSlots(const FiredFaults& fired, const std::vector<const TagModel*>& tags, runtime::ObjectArray& rValues);
// One row per observation, one slot per tag (the historical read).
void ApplyToObservations(const FiredFaults& fired, const std::vector<const TagModel*>& tags,
                         orvid::ObjectArrayArray& rRows);
// One row per tag (the discrete read).
void ApplyToTagRows(const FiredFaults& fired, const std::vector<const TagModel*>& tags, orvid::ObjectArrayArray& rData);

// A new runtime array of the values.
runtime::Ref<runtime::ObjectArray> ToArray(const std::vector<runtime::Object>& values);

}  // namespace historian::scenario
