#include "adapter/scenario/ReadFaults.h"

#include <algorithm>

namespace historian::scenario {

namespace {

// Each fired fault hands out a new copy of its row, so that no two reads
// share an array.
runtime::Ref<runtime::ObjectArray> ChangedRow(const FaultModel& fault, const runtime::Ref<runtime::ObjectArray>& hRow) {
    switch (fault.action) {
    case FaultAction::NullRow: return nullptr;
    case FaultAction::ReplaceRow: return ToArray(fault.row);
    case FaultAction::ShortRow: {
        const std::int64_t length = hRow ? std::max<std::int64_t>(0, hRow->Length() - fault.shortBy) : 0;
        auto hShort = runtime::NewArray<runtime::Object>(length);
        for (std::int64_t i = 0; i < length; ++i) (*hShort)[i] = (*hRow)[i];
        return hShort;
    }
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

void ApplyToSlots(const FiredFaults& fired, const std::vector<const TagModel*>& tags, runtime::ObjectArray& rValues) {
    for (const FaultModel* pFault : fired) {
        if (pFault->action != FaultAction::Value) continue;
        for (std::size_t t = 0; t < tags.size(); ++t) {
            const auto slot = static_cast<std::int64_t>(t);
            if (tags[t] == pFault->pTag && slot < rValues.Length()) rValues[slot] = pFault->value;
        }
    }
}

void ApplyToObservations(const FiredFaults& fired, const std::vector<const TagModel*>& tags,
                         orvid::ObjectArrayArray& rRows) {
    for (const FaultModel* pFault : fired) {
        // One row (which the read may not reach), or every row.
        const bool one = pFault->rowIndex >= 0;
        if (one && pFault->rowIndex >= rRows.Length()) continue;
        const std::int64_t first = one ? pFault->rowIndex : 0;
        const std::int64_t end = one ? first + 1 : rRows.Length();
        for (std::int64_t r = first; r < end; ++r) {
            if (pFault->action == FaultAction::Value) {
                if (rRows[r]) ApplyToSlots({pFault}, tags, *rRows[r]);
            } else {
                rRows[r] = ChangedRow(*pFault, rRows[r]);
            }
        }
    }
}

void ApplyToTagRows(const FiredFaults& fired, const std::vector<const TagModel*>& tags, orvid::ObjectArrayArray& rData) {
    for (const FaultModel* pFault : fired) {
        for (std::size_t t = 0; t < tags.size(); ++t) {
            if (tags[t] != pFault->pTag) continue;
            runtime::Ref<runtime::ObjectArray>& hRow = rData[static_cast<std::int64_t>(t)];
            if (pFault->action != FaultAction::Value) {
                hRow = ChangedRow(*pFault, hRow);
            } else if (hRow) {
                for (runtime::Object& value : *hRow) value = pFault->value;
            }
        }
    }
}

}  // namespace historian::scenario
