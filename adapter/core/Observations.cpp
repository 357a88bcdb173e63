/*
 * Turns a series of evenly spaced times into parallel lists of ticks and row pointers, both in
 * time order. The series supplies the index order and the clamped times; the constructor pairs
 * them with the rows.
 */
#include "adapter/core/Observations.h"

#include <algorithm>

#include "runtime/DateTime.h"
#include "runtime/Exception.h"

namespace historian {

namespace {

constexpr std::int64_t kMinUnixTicks = runtime::DateTime::MinTicks - runtime::DateTime::UnixEpochTicks;
constexpr std::int64_t kMaxUnixTicks = runtime::DateTime::MaxTicks - runtime::DateTime::UnixEpochTicks;

}  // namespace

std::int64_t ObservationSeries::UnixTicksAt(std::int64_t index) const noexcept {
    std::int64_t offset = 0;
    std::int64_t ticks = 0;
    if (__builtin_mul_overflow(index, m_interval, &offset) || __builtin_add_overflow(m_start, offset, &ticks)) {
        // With an index of zero or more, the offset has the interval's sign, so that sign tells
        // which end was overrun.
        return m_interval < 0 ? kMinUnixTicks : kMaxUnixTicks;
    }
    if (ticks < kMinUnixTicks) return kMinUnixTicks;
    if (ticks > kMaxUnixTicks) return kMaxUnixTicks;
    return ticks;
}

Observations::Observations(const ObservationSeries& series, const std::vector<runtime::ObjectArray*>& rows,
                           std::size_t width) {
    const auto count = static_cast<std::size_t>(std::max<std::int64_t>(series.Count(), 0));
    ticks.reserve(count);
    slots.reserve(count);
    for (std::int64_t k = 0; k < series.Count(); ++k) {
        // For three observations and a negative interval the indices run 2, 1, 0, so ticks still
        // ascend; `rows` needs an entry for each index.
        const std::int64_t index = series.IndexInTimeOrder(k);
        runtime::ObjectArray& row = *rows[static_cast<std::size_t>(index)];
        if (static_cast<std::size_t>(row.Length()) < width) runtime::ThrowIndexOutOfRange();
        ticks.push_back(series.UnixTicksAt(index));
        slots.push_back(row.begin());
    }
}

Observations Observations::FromColumn(std::size_t first) const {
    Observations part;
    part.ticks = ticks;
    part.slots.reserve(slots.size());
    // The new pointers reach into the same rows, which must outlive both objects.
    for (runtime::Object* pRow : slots) part.slots.push_back(pRow + first);
    return part;
}

}  // namespace historian
