/*
 * Alters the result of a read after it has been filled in, following the faults that fired on it.
 * The three entry points differ in the shape they change: one slot per tag, a row of slots per
 * observation, or a row per tag. Each first maps the tags of the read to their positions and then
 * applies the faults in the order given, so a later fault works on what an earlier one left.
 */
#include "adapter/scenario/ReadFaults.h"

#include <algorithm>
#include <unordered_map>

namespace historian::scenario {

namespace {

// Each fired fault hands out a new copy of its row, so that no two reads
// share an array.
runtime::Ref<runtime::ObjectArray> ChangedRow(const FaultModel& fault, const runtime::Ref<runtime::ObjectArray>& hRow) {
    switch (fault.action) {
    case FaultAction::NullRow: return nullptr;
    case FaultAction::ReplaceRow: return ToArray(fault.row);
    case FaultAction::ShortRow: {
        // A row of 5 with shortBy 2 keeps its first 3 slots; shortBy 7 gives an empty row rather
        // than a negative length, and a null row gives an empty one too.
        const std::int64_t length = hRow ? std::max<std::int64_t>(0, hRow->Length() - fault.shortBy) : 0;
        auto hShort = runtime::NewArray<runtime::Object>(length);
        for (std::int64_t i = 0; i < length; ++i) (*hShort)[i] = (*hRow)[i];
        return hShort;
    }
    // These leave the row as it is; a Value is set slot by slot by the callers.
    case FaultAction::None:
    case FaultAction::Value:
    case FaultAction::Returns: break;
    }
    return hRow;
}

}  // namespace

runtime::Ref<runtime::ObjectArray> ToArray(const std::vector<runtime::Object>& values) {
    auto hArray = runtime::NewArray<runtime::Object>(static_cast<std::int64_t>(values.size()));
    std::copy(values.begin(), values.end(), hArray->begin());
    return hArray;
}

namespace {

// The places of each tag in a read, so that a fault finds the slots or rows
// of its tag without a look at every other (a read may name a tag twice).
class TagPlaces {
public:
    explicit TagPlaces(const std::vector<const TagModel*>& tags) {
        // For the tags A, B, A this gives A the places 0 and 2 and B the place 1.
        for (std::size_t t = 0; t < tags.size(); ++t) m_places[tags[t]].push_back(static_cast<std::int64_t>(t));
    }
    const std::vector<std::int64_t>& Of(const TagModel* pTag) const {
        // Static, since a reference to it is returned; a fault without a tag ends up here and
        // changes no slot.
        static const std::vector<std::int64_t> kNone;
        const auto it = m_places.find(pTag);
        return it == m_places.end() ? kNone : it->second;
    }

private:
    std::unordered_map<const TagModel*, std::vector<std::int64_t>> m_places;
};

void SetSlots(const FaultModel& fault, const TagPlaces& places, runtime::ObjectArray& rValues) {
    for (const std::int64_t slot : places.Of(fault.pTag)) {
        // The row may be shorter than the tags, for instance after an earlier ShortRow fault.
        if (slot < rValues.Length()) rValues[slot] = fault.value;
    }
}

}  // namespace

void ApplyToSlots(const FiredFaults& fired, const std::vector<const TagModel*>& tags, runtime::ObjectArray& rValues) {
    if (fired.empty()) return;
    const TagPlaces places(tags);
    for (const FaultModel* pFault : fired) {
        if (pFault->action == FaultAction::Value) SetSlots(*pFault, places, rValues);
    }
}

void ApplyToObservations(const FiredFaults& fired, const std::vector<const TagModel*>& tags,
                         orvid::ObjectArrayArray& rRows) {
    if (fired.empty()) return;
    const TagPlaces places(tags);
    for (const FaultModel* pFault : fired) {
        // One row (which the read may not reach), or every row.
        const bool one = pFault->rowIndex >= 0;
        if (one && pFault->rowIndex >= rRows.Length()) continue;
        const std::int64_t first = one ? pFault->rowIndex : 0;
        const std::int64_t end = one ? first + 1 : rRows.Length();
        for (std::int64_t r = first; r < end; ++r) {
            if (pFault->action == FaultAction::Value) {
                // An earlier NullRow fault may have left no row to set slots in.
                if (rRows[r]) SetSlots(*pFault, places, *rRows[r]);
            } else {
                rRows[r] = ChangedRow(*pFault, rRows[r]);
            }
        }
    }
}

void ApplyToTagRows(const FiredFaults& fired, const std::vector<const TagModel*>& tags, orvid::ObjectArrayArray& rData) {
    if (fired.empty()) return;
    const TagPlaces places(tags);
    for (const FaultModel* pFault : fired) {
        // The tag picks the rows here; rowIndex is not looked at.
        for (const std::int64_t t : places.Of(pFault->pTag)) {
            runtime::Ref<runtime::ObjectArray>& hRow = rData[t];
            if (pFault->action != FaultAction::Value) {
                hRow = ChangedRow(*pFault, hRow);
            } else if (hRow) {
                for (runtime::Object& value : *hRow) value = pFault->value;
            }
        }
    }
}

}  // namespace historian::scenario
