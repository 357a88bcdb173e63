// The rule both direct readers of the thread curve compute a read's cells by:
// the step and linear rules of the access library, from each tag's samples in
// time order, into the grid the plug-in's cells are compared with.
#pragma once

#include <cstdint>

#include "bench/DirectReader.h"
#include "bench/Interpolation.h"

namespace threadcurve {

struct CurveSample {
    std::int64_t ms = 0;
    double value = 0;
};

// Fills column `column` from the tag's samples: `next(sample)` gives the
// samples in time order, the first of them the last at or before the first
// observation (when there is one), and answers false after the last.
template <class Next>
void FillColumn(bench::FloatGrid& rGrid, std::int64_t column, bool step, std::int64_t startSeconds,
                std::int64_t intervalSeconds, Next&& next) {
    constexpr std::int64_t kTicksPerMs = 10'000;
    const std::int64_t startTicks = startSeconds * 10'000'000;
    const std::int64_t intervalTicks = intervalSeconds * 10'000'000;
    CurveSample before;
    CurveSample after;
    bool haveBefore = false;
    bool haveNext = next(after);
    for (std::int64_t r = 0; r < rGrid.rows; ++r) {
        const std::int64_t ticks = startTicks + r * intervalTicks;
        while (haveNext && after.ms * kTicksPerMs <= ticks) {
            before = after;
            haveBefore = true;
            haveNext = next(after);
        }
        if (!haveBefore) continue;
        double value = before.value;
        if (!step && haveNext && before.ms * kTicksPerMs != ticks) {
            const double fraction = static_cast<double>(ticks - before.ms * kTicksPerMs) /
                                    static_cast<double>((after.ms - before.ms) * kTicksPerMs);
            value = bench::Between(before.value, after.value, fraction);
        }
        rGrid.Set(r, column, static_cast<float>(value));
    }
}

}  // namespace threadcurve
