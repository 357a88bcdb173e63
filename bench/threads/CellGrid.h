// The cells of one historical read, row (observation) by column (tag), and
// the rule both direct readers compute them by: the step and linear rules of
// the access library, from each tag's samples in time order.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace threadcurve {

struct CellGrid {
    std::int64_t rows = 0;
    std::int64_t columns = 0;
    std::vector<float> values;
    std::vector<unsigned char> present;

    void Reset(std::int64_t numRows, std::int64_t numColumns) {
        rows = numRows;
        columns = numColumns;
        values.assign(static_cast<std::size_t>(rows * columns), 0.0f);
        present.assign(static_cast<std::size_t>(rows * columns), 0);
    }
    void Set(std::int64_t row, std::int64_t column, float value) {
        values[static_cast<std::size_t>(row * columns + column)] = value;
        present[static_cast<std::size_t>(row * columns + column)] = 1;
    }
    // Where the two differ bit for bit, or empty.
    std::string FirstDifference(const CellGrid& other) const {
        if (rows != other.rows || columns != other.columns) return "the shapes differ";
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (present[i] != other.present[i] || std::memcmp(&values[i], &other.values[i], sizeof(float)) != 0) {
                return "row " + std::to_string(static_cast<std::int64_t>(i) / columns) + ", column " +
                       std::to_string(static_cast<std::int64_t>(i) % columns);
            }
        }
        return "";
    }
};

struct CurveSample {
    std::int64_t ms = 0;
    double value = 0;
};

// The value a fraction f of the way from a to b, 0 < f < 1, in the form that
// cannot overflow, held between a and b where rounding could leave them.
inline double Between(double a, double b, double f) {
    if (a == b) return a;
    const bool sameSign = (a < 0) == (b < 0);
    const bool finite = std::isfinite(a) && std::isfinite(b);
    const double value = sameSign && finite ? a + (b - a) * f : a * (1 - f) + b * f;
    return std::min(std::max(value, std::min(a, b)), std::max(a, b));
}

// Fills column `column` from the tag's samples: `next(sample)` gives the
// samples in time order, the first of them the last at or before the first
// observation (when there is one), and answers false after the last.
template <class Next>
void FillColumn(CellGrid& rGrid, std::int64_t column, bool step, std::int64_t startSeconds,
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
            value = Between(before.value, after.value, fraction);
        }
        rGrid.Set(r, column, static_cast<float>(value));
    }
}

}  // namespace threadcurve
