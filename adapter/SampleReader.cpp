#include "adapter/SampleReader.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "adapter/HistorianTime.h"

namespace historian {

namespace {

constexpr std::int64_t kMinUnixTicks = runtime::DateTime::MinTicks - runtime::DateTime::UnixEpochTicks;
constexpr std::int64_t kMaxUnixTicks = runtime::DateTime::MaxTicks - runtime::DateTime::UnixEpochTicks;

// A sample as the walk keeps it: interpolated tags need only the number, the
// others only the box, which is made once per sample and shared by every cell
// that holds it.  A sample whose value is not of its tag's type has none.
struct Sample {
    std::int64_t time = 0;  // milliseconds
    bool hasValue = false;
    double number = 0;
    runtime::Object box;

    std::int64_t Ticks() const noexcept { return time * kTicksPerMillisecond; }
};

Sample ReadSample(const Statement& statement, const TagInfo& tag, bool interpolated) {
    Sample sample;
    sample.time = ClampUnixMilliseconds(statement.ColumnInt64(0));
    if (interpolated) {
        sample.hasValue = ReadNumber(statement, 1, sample.number);
    } else {
        sample.box = BoxColumn(statement, 1, tag.type);
        sample.hasValue = !sample.box.IsNull();
    }
    return sample;
}

// The value a fraction f of the way from a to b, 0 < f < 1.  Neither form can
// overflow where it is used: the difference of two numbers of one sign is no
// larger than either, and two terms of opposite signs cannot add up beyond
// either.  The result is held between a and b, which rounding could leave.
double Between(double a, double b, double f) noexcept {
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
runtime::Object Interpolate(const Sample& before, const Sample& after, std::int64_t ticks, TagValueType type) {
    const double fraction =
        static_cast<double>(ticks - before.Ticks()) / static_cast<double>(after.Ticks() - before.Ticks());
    return BoxNumber(Between(before.number, after.number, fraction), type);
}

}  // namespace

bool LatestSampleTime(Queries& rQueries, std::int64_t tagId, std::int64_t& rTime) {
    StatementUse use(rQueries.latestSample);
    use->BindInt64(1, tagId);
    if (!use->Step()) return false;
    rTime = use->ColumnInt64(0);
    return true;
}

runtime::Object CurrentValue(Queries& rQueries, const TagInfo& tag) {
    StatementUse use(rQueries.latestSample);
    use->BindInt64(1, tag.id);
    if (!use->Step()) return runtime::Object();
    return BoxColumn(*use, 1, tag.type);
}

std::int64_t ObservationSeries::UnixTicksAt(std::int64_t index) const noexcept {
    std::int64_t offset = 0;
    std::int64_t ticks = 0;
    if (__builtin_mul_overflow(index, m_interval, &offset) || __builtin_add_overflow(m_start, offset, &ticks)) {
        return m_interval < 0 ? kMinUnixTicks : kMaxUnixTicks;
    }
    if (ticks < kMinUnixTicks) return kMinUnixTicks;
    if (ticks > kMaxUnixTicks) return kMaxUnixTicks;
    return ticks;
}

void FillSeries(Queries& rQueries, const TagInfo& tag, const ObservationSeries& series,
                const std::vector<runtime::ObjectArray*>& rows, std::int32_t column) {
    if (series.Count() <= 0) return;
    const bool interpolated = IsInterpolated(tag.type, tag.step);
    const std::int64_t first = FloorDivide(series.UnixTicksAt(series.IndexInTimeOrder(0)), kTicksPerMillisecond);

    std::optional<Sample> before;
    {
        StatementUse use(rQueries.sampleAtOrBefore);
        use->BindInt64(1, tag.id);
        use->BindInt64(2, first);
        if (use->Step()) before = ReadSample(*use, tag, interpolated);
    }
    StatementUse after(rQueries.samplesAfter);
    after->BindInt64(1, tag.id);
    after->BindInt64(2, first);
    std::optional<Sample> next;
    if (after->Step()) next = ReadSample(*after, tag, interpolated);

    for (std::int64_t k = 0; k < series.Count(); ++k) {
        const std::int64_t index = series.IndexInTimeOrder(k);
        const std::int64_t ticks = series.UnixTicksAt(index);
        while (next && next->Ticks() <= ticks) {
            before = std::move(next);
            next.reset();
            if (after->Step()) next = ReadSample(*after, tag, interpolated);
        }
        // Without a value on either side of t there is nothing to interpolate.
        if (!before || !before->hasValue) continue;
        runtime::ObjectArray& row = *rows[static_cast<std::size_t>(index)];
        if (!interpolated) {
            row[column] = before->box;
        } else if (next && before->Ticks() != ticks) {
            if (next->hasValue) row[column] = Interpolate(*before, *next, ticks, tag.type);
        } else {
            row[column] = BoxNumber(before->number, tag.type);
        }
    }
}

runtime::Ref<runtime::ObjectArray> SamplesBetween(Queries& rQueries, const TagInfo& tag, std::int64_t from,
                                                  std::int64_t to) {
    std::vector<runtime::Object> values;
    StatementUse use(rQueries.samplesBetween);
    use->BindInt64(1, tag.id);
    use->BindInt64(2, from);
    use->BindInt64(3, to);
    while (use->Step()) values.push_back(BoxColumn(*use, 1, tag.type));
    auto hArray = runtime::NewArray<runtime::Object>(static_cast<std::int64_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) (*hArray)[static_cast<std::int64_t>(i)] = std::move(values[i]);
    return hArray;
}

}  // namespace historian
