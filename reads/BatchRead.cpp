// One value per tag for a named batch.
#include <memory>

#include "interface/Conversions.h"
#include "interface/Handles.h"
#include "model/Connection.h"
#include "platform/Platform.h"
#include "values/Vector.h"
#include "reads/MemoryBudget.h"
#include "reads/ValueExchange.h"

namespace kelbo {

std::unique_ptr<Vector> Connection::ReadBatchData(const TagList& rvecTags, const char* szBatch,
                                                  std::int64_t timeHint) const {
    MemoryBudget::Require(MemoryBudget::ReadBytes(rvecTags.size(), 1, rvecTags.size()));
    const auto hValues = CreateKelboObjectArray(RuntimeArrayLength(rvecTags.size()));
    const runtime::DateTime hint = UnixTimeToManagedTime(timeHint);
    const runtime::String batch = TextToManagedString(szBatch);
    m_hConnection->ReadBatchData(GetTagArray(rvecTags), hValues, batch, hint);
    return ManagedArrayToNewVector(hValues, rvecTags.size());
}

}  // namespace kelbo

extern "C" {

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionReadBatchDataEx(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags, const char* szBatch,
    kelbo2_long timeHint, kelbo2_vector_struct** phVector) KELBO2_NOEXCEPT {
    if (hConnection == nullptr || phTags == nullptr || uNumTags == 0 || szBatch == nullptr || timeHint < 0 ||
        phVector == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    return kelbo::ReadFrame(phTags, uNumTags, [&](const kelbo::TagList& vecTags) {
        std::unique_ptr<kelbo::Vector> pVector =
            kelbo::GetConnection(hConnection)->ReadBatchData(vecTags, szBatch, std::int64_t{timeHint});
        *phVector = kelbo::ToHandle(pVector.release());
    });
}

// The hint is the machine's own clock, not the server's.  Narrowed like every
// time at the interface, it reads as negative from 2038-01-19 03:14:08 UTC on,
// and the extended form then refuses it.
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionReadBatchData(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags, const char* szBatch,
    kelbo2_vector_struct** phVector) KELBO2_NOEXCEPT {
    const kelbo2_long timeHint = kelbo::NarrowTime(platform::CurrentUnixTime());
    return kelbo2_connectionReadBatchDataEx(hConnection, phTags, uNumTags, szBatch, timeHint, phVector);
}

}  // extern "C"
