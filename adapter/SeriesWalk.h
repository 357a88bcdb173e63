// The walk that fills a historical read: one tag's samples in time order
// against the observations of the series, whatever the samples come from.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/Array.h"
#include "runtime/Object.h"
#include "adapter/HistorianTime.h"
#include "adapter/TagValue.h"

namespace historian {

// A sample as the walk keeps it: interpolated tags need only the number, the
// others only the box, which is made once per sample and shared by every cell
// that holds it.
struct WalkSample {
    std::int64_t time = 0;  // milliseconds
    double number = 0;
    runtime::Object box;

    std::int64_t Ticks() const noexcept { return time * kTicksPerMillisecond; }
};

// The value at `ticks`, which lies at or after `before` and before `after`.
inline runtime::Object Interpolate(const WalkSample& before, const WalkSample& after, std::int64_t ticks,
                                   TagValueType type) {
    const double fraction =
        static_cast<double>(ticks - before.Ticks()) / static_cast<double>(after.Ticks() - before.Ticks());
    return BoxNumber(before.number + (after.number - before.number) * fraction, type);
}

// Writes the tag's value at every observation of `series` into slot `column`
// of the observation's row.  `before` is the newest sample at or before the
// first observation; `next(sample)` gives the following samples in time order
// and answers false after the last one the walk may need.  Slots without a
// value are left as they are.
template <class Series, class NextSample>
void WalkSeries(const Series& series, const std::vector<runtime::ObjectArray*>& rows, std::int32_t column,
                bool interpolated, TagValueType type, std::optional<WalkSample> before, NextSample&& next) {
    std::optional<WalkSample> following;
    auto advance = [&] {
        WalkSample sample;
        if (next(sample)) following = std::move(sample);
    };
    advance();
    for (std::int64_t k = 0; k < series.Count(); ++k) {
        const std::int64_t index = series.IndexInTimeOrder(k);
        const std::int64_t ticks = series.UnixTicksAt(index);
        while (following && following->Ticks() <= ticks) {
            before = std::move(following);
            following.reset();
            advance();
        }
        if (!before) continue;
        runtime::ObjectArray& row = *rows[static_cast<std::size_t>(index)];
        if (!interpolated) {
            row[column] = before->box;
        } else if (following && before->Ticks() != ticks) {
            row[column] = Interpolate(*before, *following, ticks, type);
        } else {
            row[column] = BoxNumber(before->number, type);
        }
    }
}

}  // namespace historian
