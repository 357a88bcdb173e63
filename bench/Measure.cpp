/*
 * Times pieces of work and reads the process's memory counters from the system. InterleavedMedians
 * stamps each call with NowNs and reduces the collected times with Median. The memory functions
 * give snapshots of the whole process, so the cost of some work is the difference of two readings.
 * For a peak, ResetPeakResident has to run before the work and PeakResident after it.
 */
#include "bench/Measure.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>

namespace bench {

namespace {

// A field of /proc/self/status in kB, such as "VmRSS:".
std::int64_t StatusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string word;
    // Reads word by word, so the field has to be given with its colon, as it stands in the file.
    while (status >> word) {
        if (word == field) {
            std::int64_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes;
        }
    }
    // Also reached when the file cannot be opened, since the loop then reads no word.
    throw std::runtime_error("no " + field + " in /proc/self/status");
}

}  // namespace

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // An even count takes the mean of the two middle values: 1, 2, 4, 9 gives 3.
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::pair<double, double> InterleavedMedians(int repetitions, const std::function<void()>& first,
                                             const std::function<void()>& second,
                                             const std::function<void()>& between) {
    std::vector<double> firstTimes;
    std::vector<double> secondTimes;
    auto timed = [&](const std::function<void()>& work, std::vector<double>& rTimes) {
        const std::int64_t start = NowNs();
        work();
        rTimes.push_back(static_cast<double>(NowNs() - start));
        // Runs after the end time is stored, so its cost is in neither list.
        if (between) between();
    };
    for (int i = 0; i < repetitions; ++i) {
        // Three repetitions run as first, second, second, first, first, second.
        if (i % 2 == 0) {
            timed(first, firstTimes);
            timed(second, secondTimes);
        } else {
            timed(second, secondTimes);
            timed(first, firstTimes);
        }
    }
    return {Median(firstTimes), Median(secondTimes)};
}

std::int64_t MinorFaults() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

std::int64_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    // Large blocks that malloc maps on their own are counted in hblkhd and not in uordblks, so
    // both are needed.
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

std::int64_t Resident() { return StatusKilobytes("VmRSS:") * 1024; }

std::int64_t PeakResident() { return StatusKilobytes("VmHWM:") * 1024; }

void ResetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

}  // namespace bench
