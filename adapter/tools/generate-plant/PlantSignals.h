// Small pieces the plant's signals are made of.
#pragma once

#include <cmath>
#include <cstdint>

namespace plant {

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

inline double Round(double value, double scale) { return std::round(value * scale) / scale; }

// -1 at midnight, +1 at noon, linear in between: a daily swing computed the
// same way on every platform.
inline double DailyWave(std::int64_t time) {
    const std::int64_t inDay = ((time % kDay) + kDay) % kDay;
    return 1.0 - 4.0 * std::fabs(static_cast<double>(inDay) / static_cast<double>(kDay) - 0.5);
}

}  // namespace plant
