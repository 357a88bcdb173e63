// The times of a historical read and the slots they fill, whatever backend
// reads the samples.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/Array.h"
#include "runtime/Object.h"

namespace historian {

// Observation r of a series lies at start + r * interval; times that leave the
// range of date-times are held at its ends, where no sample can lie.
class ObservationSeries {
public:
    ObservationSeries(std::int64_t startUnixTicks, std::int64_t intervalTicks, std::int64_t count) noexcept
        : m_start(startUnixTicks), m_interval(intervalTicks), m_count(count) {}

    std::int64_t Count() const noexcept { return m_count; }
    // The k-th observation in time order, and its time in ticks since the epoch.
    std::int64_t IndexInTimeOrder(std::int64_t k) const noexcept { return m_interval < 0 ? m_count - 1 - k : k; }
    std::int64_t UnixTicksAt(std::int64_t index) const noexcept;

private:
    std::int64_t m_start;
    std::int64_t m_interval;
    std::int64_t m_count;
};

// The observations of a read in time order: each one's time in ticks since
// the epoch and the first slot of its row.  Made once for all the tags of a
// read, so that the walk of each tag finds both without reckoning.  Throws
// IndexOutOfRangeException, before any slot is written, when a row is
// shorter than `width`.
struct Observations {
    Observations(const ObservationSeries& series, const std::vector<runtime::ObjectArray*>& rows, std::size_t width);
    // The same observations with slot 0 at slot `first` of each row: for the
    // part of a read whose tags begin at column `first`.
    Observations FromColumn(std::size_t first) const;

    std::vector<std::int64_t> ticks;
    std::vector<runtime::Object*> slots;

private:
    Observations() = default;
};

}  // namespace historian
