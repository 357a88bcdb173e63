// Clocks, medians of interleaved repetitions, and the process's memory as the
// heap and the kernel see it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Nanoseconds since an arbitrary start, from a monotonic clock.
std::int64_t NowNs();

// One side of a comparison: the medians over its turns of the time and of the
// page faults a turn took.
struct Side {
    double ns = 0;
    double faults = 0;
};

// Runs `first` and `second` `repetitions` times each, alternating which goes
// first so that neither always finds the caches the other left, and returns
// the medians of each.  `between` runs untimed after each turn (freeing a
// result, say); then the heap gives its free memory back to the system, as a
// host's heap does while the host does other work between two reads, so that
// every turn pays for the memory it touches as it would in a host.
std::pair<Side, Side> Interleaved(int repetitions, const std::function<void()>& first,
                                  const std::function<void()>& second, const std::function<void()>& between = {});

// The medians of the times alone.
std::pair<double, double> InterleavedMedians(int repetitions, const std::function<void()>& first,
                                             const std::function<void()>& second,
                                             const std::function<void()>& between = {});

double Median(std::vector<double> values);

// A host's loop, turn by turn: each phase of a turn (reading a result,
// walking its cells, freeing it) timed on its own.
class PhaseTimes {
public:
    void Turn(const std::function<void()>& read, const std::function<void()>& walk,
              const std::function<void()>& release);
    // The medians per cell, "read 12.3 + walk 4.5 + free 1.2 ns".
    std::string PerCell(double cells) const;

private:
    std::vector<double> m_read;
    std::vector<double> m_walk;
    std::vector<double> m_release;
};

// Gives the heap's free memory back to the system (glibc's malloc_trim): what
// a host's heap has done by the time it reads again after other work.
void ReturnFreeMemory();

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
