#include "adapter/SampleReader.h"

#include <optional>

#include "adapter/HistorianTime.h"
#include "adapter/SeriesWalk.h"

namespace historian {

namespace {

constexpr std::int64_t kMinUnixTicks = runtime::DateTime::MinTicks - runtime::DateTime::UnixEpochTicks;
constexpr std::int64_t kMaxUnixTicks = runtime::DateTime::MaxTicks - runtime::DateTime::UnixEpochTicks;

WalkSample ReadSample(const Statement& statement, const TagInfo& tag, bool interpolated) {
    WalkSample sample;
    sample.time = ClampUnixMilliseconds(statement.ColumnInt64(0));
    if (interpolated) {
        sample.hasValue = ReadNumber(statement, 1, sample.number);
    } else {
        sample.box = BoxColumn(statement, 1, tag.type);
        sample.hasValue = !sample.box.IsNull();
    }
    return sample;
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

    std::optional<WalkSample> before;
    {
        StatementUse use(rQueries.sampleAtOrBefore);
        use->BindInt64(1, tag.id);
        use->BindInt64(2, first);
        if (use->Step()) before = ReadSample(*use, tag, interpolated);
    }
    StatementUse after(rQueries.samplesAfter);
    after->BindInt64(1, tag.id);
    after->BindInt64(2, first);
    WalkSeries(series, rows, column, interpolated, tag.type, std::move(before), [&](WalkSample& rSample) {
        if (!after->Step()) return false;
        rSample = ReadSample(*after, tag, interpolated);
        return true;
    });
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
