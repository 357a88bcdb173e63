// The walk that fills a historical read: one tag's samples in time order
// against the observations of the series, whatever the samples come from.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/Array.h"
#include "runtime/Object.h"
#include "adapter/core/HistorianTime.h"
#include "adapter/core/Observations.h"
#include "adapter/core/TagInfo.h"

namespace historian {

// A sample as the walk keeps it: interpolated tags need only the number, the
// others only the box, which is made once per sample and shared by every cell
// that holds it.  A sample whose value is not of its tag's type has none.
struct WalkSample {
    std::int64_t time = 0;  // milliseconds
    bool hasValue = false;
    double number = 0;
    runtime::Object box;

    std::int64_t Ticks() const noexcept { return time * kTicksPerMillisecond; }
};

// The value a fraction f of the way from a to b, 0 < f < 1.  Neither form can
// overflow where it is used: the difference of two numbers of one sign is no
// larger than either, and two terms of opposite signs cannot add up beyond
// either.  The result is held between a and b, which rounding could leave.
inline double Between(double a, double b, double f) noexcept {
    if (a == b) return a;
    const bool sameSign = (a < 0) == (b < 0);
    const bool finite = std::isfinite(a) && std::isfinite(b);
    const double value = sameSign && finite ? a + (b - a) * f : a * (1 - f) + b * f;
    const double low = std::min(a, b);
    const double high = std::max(a, b);
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

// The value at `ticks`, which lies after `before` and before `after`.
inline runtime::Object Interpolate(const WalkSample& before, const WalkSample& after, std::int64_t ticks,
                                   TagValueType type) {
    const double fraction =
        static_cast<double>(ticks - before.Ticks()) / static_cast<double>(after.Ticks() - before.Ticks());
    return BoxNumber(Between(before.number, after.number, fraction), type);
}

constexpr std::size_t kSlotLookahead = 16;

inline void Prefetch(const runtime::Object* pSlot) noexcept {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(pSlot, 1);
#else
    (void)pSlot;
#endif
}

// Writes the tag's value at every observation into its slot `column`, the
// observations in time order.  `before` is the newest sample at or before the
// first observation; `next(sample)` gives the following samples in time order
// and answers false after the last one the walk may need (the sample it was
// given may then hold anything).  Slots without a value are left as they are.
template <class NextSample>
void WalkSeries(const Observations& observations, std::size_t column, bool interpolated, TagValueType type,
                std::optional<WalkSample> before, NextSample&& next) {
    // The two samples around the time are kept in place and swapped as the
    // walk moves on, so that moving on copies no sample; `next` writes the
    // following sample only when there is one.
    bool haveBefore = before.has_value();
    WalkSample previous = haveBefore ? std::move(*before) : WalkSample();
    WalkSample following;
    bool haveFollowing = next(following);
    std::int64_t previousTicks = previous.Ticks();
    std::int64_t followingTicks = following.Ticks();
    const std::size_t count = observations.ticks.size();
    const std::int64_t* const pTicks = observations.ticks.data();
    runtime::Object* const* const pSlots = observations.slots.data();
    for (std::size_t k = 0; k < count; ++k) {
        const std::int64_t ticks = pTicks[k];
        // Each row is an array of its own, so the walk down a column jumps
        // between allocations that the processor cannot foresee; the slot a
        // few observations ahead is asked for now.
        if (k + kSlotLookahead < count) Prefetch(pSlots[k + kSlotLookahead] + column);
        if (haveFollowing && followingTicks <= ticks) {
            do {
                std::swap(previous, following);
                previousTicks = followingTicks;
                haveBefore = true;
                haveFollowing = next(following);
                followingTicks = following.Ticks();
            } while (haveFollowing && followingTicks <= ticks);
        }
        // Without a value on either side of t there is nothing to interpolate.
        if (!haveBefore || !previous.hasValue) continue;
        runtime::Object& slot = pSlots[k][column];
        if (!interpolated) {
            slot = previous.box;
        } else if (haveFollowing && previousTicks != ticks) {
            if (following.hasValue) slot = Interpolate(previous, following, ticks, type);
        } else {
            slot = BoxNumber(previous.number, type);
        }
    }
}

}  // namespace historian
