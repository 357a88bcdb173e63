/*
 * Takes the time and memory readings for the benchmark sections and reduces repeated ones to
 * medians. Interleaved brackets each turn with the clock and the fault counter, then cleans up and
 * trims the heap outside the timed span. PhaseTimes can run inside such a turn and splits it into
 * read, walk and free. Memory figures come from two places, glibc's allocator for bytes handed out
 * and /proc for resident pages, so the two need not move together.
 */
#include "bench/Measure.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

namespace bench {

namespace {

// A field of /proc/self/status in kB, such as "VmRSS:".
std::int64_t StatusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        // Extraction splits at white space, so `field` must carry its colon. From "VmRSS:   5120
        // kB" the next extraction yields 5120.
        if (word == field) {
            std::int64_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes;
        }
    }
    throw std::runtime_error("no " + field + " in /proc/self/status");
}

}  // namespace

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sorts its own copy, so the caller's order survives. An even count gives the mean of the middle
// two: 1, 9, 3, 5 sorts to 1, 3, 5, 9 and gives 4.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::pair<Side, Side> Interleaved(int repetitions, const std::function<void()>& first,
                                  const std::function<void()>& second, const std::function<void()>& between) {
    std::vector<double> times[2];
    std::vector<double> faults[2];
    auto turn = [&](int side) {
        // Read before the clock starts, and again after it has stopped, so that getrusage itself
        // is not in the time.
        const std::int64_t faultsBefore = MinorFaults();
        const std::int64_t start = NowNs();
        (side == 0 ? first : second)();
        times[side].push_back(static_cast<double>(NowNs() - start));
        faults[side].push_back(static_cast<double>(MinorFaults() - faultsBefore));
        // Calling an empty std::function would throw, and `between` is empty by default.
        if (between) between();
        ReturnFreeMemory();
    };
    // Sides run as 0 1, 1 0, 0 1 for three repetitions.
    for (int i = 0; i < repetitions; ++i) {
        turn(i % 2);
        turn(1 - i % 2);
    }
    return {{Median(times[0]), Median(faults[0])}, {Median(times[1]), Median(faults[1])}};
}

std::pair<double, double> InterleavedMedians(int repetitions, const std::function<void()>& first,
                                             const std::function<void()>& second,
                                             const std::function<void()>& between) {
    const auto [a, b] = Interleaved(repetitions, first, second, between);
    return {a.ns, b.ns};
}

// Neighbouring phases share a time stamp, so the three add up to the whole turn with no gap. The
// results are stored after the last stamp, which keeps vector growth out of every phase.
void PhaseTimes::Turn(const std::function<void()>& read, const std::function<void()>& walk,
                      const std::function<void()>& release) {
    const std::int64_t start = NowNs();
    read();
    const std::int64_t readDone = NowNs();
    walk();
    const std::int64_t walked = NowNs();
    release();
    const std::int64_t released = NowNs();
    m_read.push_back(static_cast<double>(readDone - start));
    m_walk.push_back(static_cast<double>(walked - readDone));
    m_release.push_back(static_cast<double>(released - walked));
}

// Each median is taken on its own and may come from a different turn, so the three need not add up
// to the median turn. `cells` must not be zero.
std::string PhaseTimes::PerCell(double cells) const {
    char text[96];
    std::snprintf(text, sizeof text, "read %.1f + walk %.1f + free %.1f ns", Median(m_read) / cells,
                  Median(m_walk) / cells, Median(m_release) / cells);
    return text;
}

void ReturnFreeMemory() { malloc_trim(0); }

std::int64_t MinorFaults() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

std::int64_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    // Large blocks that malloc maps directly are counted in hblkhd and not in uordblks, so both
    // are needed.
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

std::int64_t Resident() { return StatusKilobytes("VmRSS:") * 1024; }

std::int64_t PeakResident() { return StatusKilobytes("VmHWM:") * 1024; }

void ResetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    // The stream's destructor flushes this on return, so the peak is reset before the caller's
    // next step.
    clear << "5";
}

}  // namespace bench
