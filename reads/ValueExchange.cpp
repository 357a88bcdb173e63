#include "reads/ValueExchange.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "interface/Conversions.h"
#include "interface/Handles.h"
#include "model/Tag.h"
#include "runtime/Exception.h"
#include "values/Vector.h"

namespace kelbo {

// A double beyond the range of float must become an infinity of its sign and a
// NaN must stay a NaN; IEEE 754 conversion does both, with round to nearest.
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "double to float conversion relies on IEEE 754 arithmetic");

bool MakeTagList(kelbo2_tag_struct* const* phTags, unsigned int uNumTags, TagList& rvecTags) {
    rvecTags.clear();
    rvecTags.reserve(uNumTags);
    for (unsigned int i = 0; i < uNumTags; ++i) {
        const Tag* pTag = GetTag(phTags[i]);
        if (pTag == nullptr) {
            rvecTags.clear();
            return false;
        }
        rvecTags.push_back(pTag);
    }
    return true;
}

std::int32_t RuntimeArrayLength(std::uint64_t uLength) {
    if (uLength > static_cast<std::uint64_t>(runtime::Array<runtime::Object>::MaxLength)) {
        runtime::ThrowArrayTooLarge();
    }
    return static_cast<std::int32_t>(uLength);
}

runtime::Ref<orvid::ITagArray> GetTagArray(const TagList& rvecTags) {
    const auto hTags = runtime::NewArray<runtime::Ref<orvid::ITag>>(RuntimeArrayLength(rvecTags.size()));
    std::transform(rvecTags.begin(), rvecTags.end(), hTags->begin(),
                   [](const Tag* pTag) { return pTag->GetHandle(); });
    return hTags;
}

runtime::Ref<runtime::ObjectArray> Connection::CreateKelboObjectArray(std::int32_t count) {
    return runtime::NewArray<runtime::Object>(count);
}

void ManagedArrayToVector(const runtime::Ref<runtime::ObjectArray>& data, Vector& rVector) {
    if (!data) return;
    const runtime::ObjectArray& values = *data;
    const std::uint64_t uLength = rVector.GetLength();
    // Bounds are settled once for the whole run instead of slot by slot; a
    // short array still fails exactly where reading it would.
    const std::uint64_t uAvailable = std::min<std::uint64_t>(uLength, static_cast<std::uint64_t>(values.Length()));
    const runtime::Object* pSlots = values.begin();
    for (std::uint64_t i = 0; i < uAvailable; ++i) {
        const runtime::Object& slot = pSlots[i];
        switch (slot.GetTypeCode()) {
            case runtime::TypeCode::String:
                rVector.SetString(i, ManagedStringToBasicString(slot.UnboxString()));
                break;
            case runtime::TypeCode::Single:
                rVector.SetFloat(i, slot.UnboxSingle());
                break;
            case runtime::TypeCode::Double:
                rVector.SetFloat(i, static_cast<float>(slot.UnboxDouble()));
                break;
            default:
                // Integers, Booleans, date-times, decimals, arrays and other
                // objects have no cell type; the host sees no value.
                break;
        }
    }
    if (uAvailable < uLength) runtime::ThrowIndexOutOfRange();
}

}  // namespace kelbo
