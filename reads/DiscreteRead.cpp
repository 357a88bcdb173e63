// The discrete data of each tag of a set for a named batch: one vector per
// tag, as long as that tag's data.
#include <memory>
#include <utility>

#include "interface/Conversions.h"
#include "interface/Handles.h"
#include "model/Connection.h"
#include "values/Matrix.h"
#include "reads/MemoryBudget.h"
#include "reads/ValueExchange.h"

namespace kelbo {

std::unique_ptr<Matrix> Connection::ReadDiscreteData(const TagList& rvecTags, const char* szBatch,
                                                     std::int64_t timeHint) const {
    // Every element starts null: the access library makes each tag's value
    // array itself, as long as that tag's data, so the cells are counted
    // once it has answered, before they are converted.
    MemoryBudget::Require(MemoryBudget::ReadBytes(rvecTags.size(), rvecTags.size(), 0));
    const auto hData = runtime::NewArray<runtime::Ref<runtime::ObjectArray>>(RuntimeArrayLength(rvecTags.size()));
    const runtime::DateTime hint = UnixTimeToManagedTime(timeHint);
    const runtime::String batch = TextToManagedString(szBatch);
    m_hConnection->ReadDiscreteData(GetTagArray(rvecTags), hData, batch, hint);

    // Rows differ in length, so each is made to fit and put into an empty slot
    // of the matrix, which frees every row made so far if a later one fails.
    const std::uint64_t uNumRows = rvecTags.size();
    std::uint64_t uNumCells = 0;
    for (const runtime::Ref<runtime::ObjectArray>& hValues : *hData) {
        if (hValues) uNumCells = MemoryBudget::Add(uNumCells, static_cast<std::uint64_t>(hValues->Length()));
    }
    MemoryBudget::Require(
        MemoryBudget::Add(MemoryBudget::ReadBytes(0, uNumRows, 0), MemoryBudget::Multiply(uNumCells, sizeof(Item))));
    auto pMatrix = std::make_unique<Matrix>(uNumRows);
    const runtime::Ref<runtime::ObjectArray>* phData = hData->begin();
    for (std::uint64_t t = 0; t < uNumRows; ++t) {
        const runtime::Ref<runtime::ObjectArray>& hValues = phData[t];
        pMatrix->PutRow(t,
                        ManagedArrayToNewVector(hValues, hValues ? static_cast<std::uint64_t>(hValues->Length()) : 0u));
    }
    return pMatrix;
}

}  // namespace kelbo

extern "C" {

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionReadDiscreteData(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags, const char* szBatch,
    kelbo2_long timeHint, kelbo2_vector_struct** phTagVector) KELBO2_NOEXCEPT {
    if (hConnection == nullptr || phTags == nullptr || uNumTags == 0 || szBatch == nullptr || timeHint < 0 ||
        phTagVector == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    return kelbo::ReadFrame(phTags, uNumTags, [&](const kelbo::TagList& vecTags) {
        std::unique_ptr<kelbo::Matrix> pMatrix =
            kelbo::GetConnection(hConnection)->ReadDiscreteData(vecTags, szBatch, std::int64_t{timeHint});
        // Nothing below can fail, so either every element is written or none.
        for (unsigned int t = 0; t < uNumTags; ++t) {
            phTagVector[t] = kelbo::ToHandle(pMatrix->ReleaseRow(t).release());
        }
    });
}

}  // extern "C"
