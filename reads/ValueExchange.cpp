#include "reads/ValueExchange.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "interface/Conversions.h"
#include "interface/Handles.h"
#include "model/Tag.h"
#include "reads/RuntimeArray.h"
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
    const auto hTags = MakeRuntimeArray<runtime::Ref<orvid::ITag>>(RuntimeArrayLength(rvecTags.size()));
    std::transform(rvecTags.begin(), rvecTags.end(), hTags->begin(),
                   [](const Tag* pTag) { return pTag->GetHandle(); });
    return hTags;
}

runtime::Ref<runtime::ObjectArray> Connection::CreateKelboObjectArray(std::int32_t count) {
    return MakeRuntimeArray<runtime::Object>(count);
}

namespace {

// Hands each of the first uLength slots to the sink as the cell it becomes:
// sink.String(i, text), sink.Float(i, value), or sink.None(i) for an empty
// slot or a value of a type that has no cell.  A null array has no slots; an
// array shorter than uLength raises IndexOutOfRangeException after the slots
// it has.
template <class Sink>
void ConvertSlots(const runtime::Ref<runtime::ObjectArray>& data, std::uint64_t uLength, Sink&& sink) {
    if (!data) return;
    const runtime::ObjectArray& values = *data;
    // Bounds are settled once for the whole run instead of slot by slot; a
    // short array still fails exactly where reading it would.
    const std::uint64_t uAvailable = std::min<std::uint64_t>(uLength, static_cast<std::uint64_t>(values.Length()));
    const runtime::Object* pSlots = values.begin();
    for (std::uint64_t i = 0; i < uAvailable; ++i) {
        const runtime::Object& slot = pSlots[i];
        switch (slot.GetTypeCode()) {
            case runtime::TypeCode::String:
                sink.String(i, ManagedStringToBasicString(slot.UnboxString()));
                break;
            case runtime::TypeCode::Single:
                sink.Float(i, slot.UnboxSingle());
                break;
            case runtime::TypeCode::Double:
                sink.Float(i, static_cast<float>(slot.UnboxDouble()));
                break;
            default:
                // Integers, Booleans, date-times, decimals, arrays and other
                // objects have no cell type; the host sees no value.
                sink.None(i);
                break;
        }
    }
    if (uAvailable < uLength) runtime::ThrowIndexOutOfRange();
}

// Replaces the cells of an existing vector, leaving those without a value.
struct ReplacingSink {
    Vector& rVector;
    void String(std::uint64_t i, BasicString&& rstrValue) { rVector.SetString(i, std::move(rstrValue)); }
    void Float(std::uint64_t i, float fValue) noexcept { rVector.SetFloat(i, fValue); }
    void None(std::uint64_t) noexcept {}
};

// Makes the cells of a new vector in place, in order.
struct AppendingSink {
    CellAppender& rCells;
    void String(std::uint64_t, BasicString&& rstrValue) { rCells.String(std::move(rstrValue)); }
    void Float(std::uint64_t, float fValue) { rCells.Float(fValue); }
    void None(std::uint64_t) { rCells.Null(); }
};

}  // namespace

void ManagedArrayToVector(const runtime::Ref<runtime::ObjectArray>& data, Vector& rVector) {
    ConvertSlots(data, rVector.GetLength(), ReplacingSink{rVector});
}

void ManagedArrayToEmptyVector(const runtime::Ref<runtime::ObjectArray>& data, std::uint64_t uLength, Vector& rEmpty) {
    rEmpty.Fill(uLength, [&](CellAppender& rCells) { ConvertSlots(data, uLength, AppendingSink{rCells}); });
}

std::unique_ptr<Vector> ManagedArrayToNewVector(const runtime::Ref<runtime::ObjectArray>& data, std::uint64_t uLength) {
    auto pVector = std::make_unique<Vector>(0);
    ManagedArrayToEmptyVector(data, uLength, *pVector);
    return pVector;
}

}  // namespace kelbo
