// The current value of each tag of a set, one cell per tag.
#include <memory>

#include "interface/Handles.h"
#include "model/Connection.h"
#include "values/Vector.h"
#include "reads/MemoryBudget.h"
#include "reads/ValueExchange.h"

namespace kelbo {

std::unique_ptr<Vector> Connection::ReadCurrentData(const TagList& rvecTags) const {
    // One row with one cell per tag: 3 tags are budgeted as 3 tag entries, 1 row and 3 cells,
    // before any array is allocated.
    MemoryBudget::Require(MemoryBudget::ReadBytes(rvecTags.size(), 1, rvecTags.size()));
    const auto hValues = CreateKelboObjectArray(RuntimeArrayLength(rvecTags.size()));
    // The array goes in with empty slots for the access library to fill; a slot still empty
    // afterwards becomes a null cell.
    m_hConnection->ReadCurrentData(GetTagArray(rvecTags), hValues);
    return ManagedArrayToNewVector(hValues, rvecTags.size());
}

}  // namespace kelbo

extern "C" {

KELBO2_API kelbo2_status_enum KELBO2_CALL
kelbo2_connectionReadCurrentData(kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags,
                                 unsigned int uNumTags, kelbo2_vector_struct** phVector) KELBO2_NOEXCEPT {
    if (hConnection == nullptr || phTags == nullptr || uNumTags == 0 || phVector == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    return kelbo::ReadFrame(phTags, uNumTags, [&](const kelbo::TagList& vecTags) {
        // *phVector is assigned only once the read has returned, so a throw leaves it unwritten;
        // release() then passes ownership to the caller.
        std::unique_ptr<kelbo::Vector> pVector = kelbo::GetConnection(hConnection)->ReadCurrentData(vecTags);
        *phVector = kelbo::ToHandle(pVector.release());
    });
}

}  // extern "C"
