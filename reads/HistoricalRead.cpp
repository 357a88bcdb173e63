// The values of a set of tags at equally spaced points in time: one vector per
// observation, one cell per tag.
#include <memory>
#include <utility>

#include "interface/Conversions.h"
#include "interface/Handles.h"
#include "model/Connection.h"
#include "values/Matrix.h"
#include "values/RowBlocks.h"
#include "reads/MemoryBudget.h"
#include "reads/RuntimeRows.h"
#include "reads/ValueExchange.h"

namespace kelbo {

std::unique_ptr<Matrix> Connection::ReadHistoricalDataEx(const TagList& rvecTags, std::int64_t timeStart,
                                                         std::int64_t timeInterval,
                                                         std::uint64_t uNumObservations) const {
    const std::int32_t numTags = RuntimeArrayLength(rvecTags.size());
    const std::int32_t numRows = RuntimeArrayLength(uNumObservations);
    MemoryBudget::Require(MemoryBudget::ReadBytes(rvecTags.size(), uNumObservations, rvecTags.size()));
    RuntimeRows rows(numRows, numTags);
    const runtime::TimeSpan interval = UnixDurationToManagedDuration(timeInterval);
    const runtime::DateTime start = UnixTimeToManagedTime(timeStart);
    m_hConnection->ReadHistoricalData(GetTagArray(rvecTags), rows.Rows(), start, interval);

    // The rows are read again here: one that the access library replaced is
    // converted as it now is, and one it set to null gives null cells.  Each
    // row's vector is made and filled in place and its runtime row let go at
    // once, so that a value is held in both forms for one row at a time; the
    // blocks of runtime rows that go take the next rows' cells.
    auto pMatrix = std::make_unique<Matrix>(uNumObservations);
    RowBlocks blocks(uNumObservations, rvecTags.size());
    const runtime::Ref<runtime::ObjectArray>* phRows = rows.Rows()->begin();
    for (std::uint64_t r = 0; r < uNumObservations; ++r) {
        std::unique_ptr<Vector> pRow = blocks.Next();
        ManagedArrayToEmptyVector(phRows[r], rvecTags.size(), *pRow);
        pMatrix->PutRow(r, std::move(pRow));
        rows.LetGo(r, blocks);
    }
    return pMatrix;
}

}  // namespace kelbo

extern "C" {

KELBO2_API kelbo2_status_enum KELBO2_CALL
kelbo2_connectionReadHistoricalDataEx(kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags,
                                      unsigned int uNumTags, kelbo2_long timeStart, kelbo2_long timeInterval,
                                      unsigned int uNumObservations, kelbo2_vector_struct** phVector) KELBO2_NOEXCEPT {
    if (hConnection == nullptr || phTags == nullptr || uNumTags == 0 || timeStart < 0 || timeInterval < 0 ||
        uNumObservations == 0 || phVector == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    return kelbo::ReadFrame(phTags, uNumTags, [&](const kelbo::TagList& vecTags) {
        std::unique_ptr<kelbo::Matrix> pMatrix = kelbo::GetConnection(hConnection)->ReadHistoricalDataEx(
            vecTags, std::int64_t{timeStart}, std::int64_t{timeInterval}, std::uint64_t{uNumObservations});
        // Nothing below can fail, so either every element is written or none.
        for (unsigned int r = 0; r < uNumObservations; ++r) {
            phVector[r] = kelbo::ToHandle(pMatrix->ReleaseRow(r).release());
        }
    });
}

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionReadHistoricalData(
    kelbo2_connection_struct* hConnection, kelbo2_tag_struct* const* phTags, unsigned int uNumTags,
    kelbo2_long timeObservation, kelbo2_vector_struct** phVector) KELBO2_NOEXCEPT {
    return kelbo2_connectionReadHistoricalDataEx(hConnection, phTags, uNumTags, timeObservation, 0, 1, phVector);
}

}  // extern "C"
