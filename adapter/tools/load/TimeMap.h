// The times of a historian file as timestamptz values.  A file's time is any
// 64-bit count of milliseconds; a timestamptz reaches from 4714 BC to
// 294276 AD in microseconds.  Times between kLowestExact and kHighestExact
// are stored as they are.  The few beyond (a damaged or far-fetched file)
// are stored just beyond those bounds in the order of the file, one
// microsecond apart: every read compares times only with times of the
// runtime's range (the years 1 to 9999) and holds the times it hands out to
// that range, so such samples and batches read as they do from the file.
#pragma once

#include <cstdint>
#include <vector>

namespace load {

class TimeMap {
public:
    // 290000-01-01 and 4001 BC (year -4000), in milliseconds since the epoch.
    static const std::int64_t kHighestExact;
    static const std::int64_t kLowestExact;

    // The distinct times of the file above kHighestExact and below
    // kLowestExact, each in ascending order.
    TimeMap(std::vector<std::int64_t> above, std::vector<std::int64_t> below);
    TimeMap() = default;

    // Microseconds since 2000-01-01 00:00:00 UTC, a timestamptz's binary
    // value.  A time beyond the bounds that the map was not given is held at
    // the first microsecond beyond them.
    std::int64_t ToPostgres(std::int64_t unixMilliseconds) const noexcept;

    bool HasAbove() const noexcept { return !m_above.empty(); }
    bool HasBelow() const noexcept { return !m_below.empty(); }

private:
    std::vector<std::int64_t> m_above;
    std::vector<std::int64_t> m_below;
};

}  // namespace load
