// Clocks, medians of interleaved repetitions, and the process's memory as the
// heap and the kernel see it.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace bench {

// Nanoseconds since an arbitrary start, from a monotonic clock.
std::int64_t NowNs();

// Runs `first` and `second` `repetitions` times each, alternating which goes
// first so that neither always finds the caches the other left, and returns
// the median time of each in nanoseconds.  `between` runs untimed after each
// call (freeing a result, say).
std::pair<double, double> InterleavedMedians(int repetitions, const std::function<void()>& first,
                                             const std::function<void()>& second,
                                             const std::function<void()>& between = {});

double Median(std::vector<double> values);

// Page faults the process has taken so far that needed no disk read: the
// cost of memory the heap gave back to the system and asks for again.
std::int64_t MinorFaults();

// Bytes that the heap has handed out and not had back.
std::int64_t HeapInUse();
// The resident set now and its peak since the last ResetPeakResident, in bytes.
std::int64_t Resident();
std::int64_t PeakResident();
// Makes the kernel's peak start again from the present resident set.
void ResetPeakResident();

}  // namespace bench
