#include "adapter/sqlite/SampleReader.h"

#include <algorithm>
#include <optional>

#include "runtime/Exception.h"
#include "adapter/core/HistorianTime.h"
#include "adapter/core/SeriesWalk.h"
#include "adapter/sqlite/TagValue.h"

namespace historian::sqlite {

namespace {

// Writes the row's sample into rSample in place, so that the walk makes no
// sample of its own for each row.  The time is an integer, whose value needs
// no memory; an interpolated tag's sample keeps no box.
void ReadSample(const Statement& statement, const TagInfo& tag, bool interpolated, WalkSample& rSample) {
    rSample.time = ClampUnixMilliseconds(statement.At(0).Int64());
    if (interpolated) {
        rSample.hasValue = ReadNumber(statement, 1, rSample.number);
    } else {
        rSample.box = BoxColumn(statement, 1, tag.type);
        rSample.hasValue = !rSample.box.IsNull();
    }
}

}  // namespace

bool ReadLatestTime(ReadSession& rSession, std::int64_t tagId, std::int64_t& rTime) {
    StatementUse use(rSession.Statements().latestSample);
    use->BindInt64(1, tagId);
    if (!use->Step()) return false;
    rTime = use->ColumnInt64(0);
    return true;
}

namespace {

// A tag's id beside its position in the read.
struct IdAt {
    std::int64_t id;
    std::size_t position;
};

// Whether the tags come in the order of their ids, as a tree's usually do.
bool InIdOrder(const TagList& tags) {
    for (std::size_t i = 1; i < tags.size(); ++i) {
        if (tags[i]->id < tags[i - 1]->id) return false;
    }
    return true;
}

// The tags' ids and positions in the order of the ids, for tags that do not
// come in it.  The ids are kept beside the positions, so that ordering them
// and walking them does not go back to each tag.
std::vector<IdAt> SortedByIds(const TagList& tags) {
    std::vector<IdAt> order(tags.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = {tags[i]->id, i};
    std::sort(order.begin(), order.end(), [](const IdAt& a, const IdAt& b) {
        return a.id < b.id || (a.id == b.id && a.position < b.position);
    });
    return order;
}

// Whether the ids fill most of the range between the first and the last, so
// that one statement over the range costs less than one per tag.  A tag of
// the range that the read does not ask for costs as much as one it asks for;
// a statement of its own costs about half as much again.
bool FillsItsRange(std::int64_t first, std::int64_t last, std::size_t count) {
    const auto span = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first);
    return span / 3 * 2 < count;
}

// Reads the newest value of the tags, `count` of them, whose id and position
// in the read `at(k)` gives in id order.  Samples are kept by tag id, so
// reading in that order walks the file forward.
template <class IdAtIndex>
void ReadLatestInIdOrder(Queries& rQueries, const TagList& tags, std::size_t count, IdAtIndex&& at,
                         runtime::ObjectArray& rValues) {
    auto store = [&](std::size_t position, const Statement& statement, int column) {
        runtime::Object value = BoxColumn(statement, column, tags[position]->type);
        if (!value.IsNull()) rValues[static_cast<std::int64_t>(position)] = std::move(value);
    };
    if (!FillsItsRange(at(0).id, at(count - 1).id, count)) {
        for (std::size_t k = 0; k < count; ++k) {
            const IdAt tag = at(k);
            StatementUse use(rQueries.latestSample);
            use->BindInt64(1, tag.id);
            if (use->Step()) store(tag.position, *use, 1);
        }
        return;
    }
    StatementUse use(rQueries.latestSamplesOfRange);
    use->BindInt64(1, at(0).id);
    use->BindInt64(2, at(count - 1).id);
    // Both come in id order: each row serves every position of its id (a tag
    // may be asked for more than once); rows of tags not asked for are passed.
    std::size_t next = 0;
    while (next < count && use->Step()) {
        const std::int64_t id = use->ColumnInt64(0);
        while (next < count && at(next).id < id) ++next;
        for (; next < count && at(next).id == id; ++next) store(at(next).position, *use, 1);
    }
}

}  // namespace

void ReadCurrentValues(ReadSession& rSession, const TagList& tags, runtime::ObjectArray& rValues) {
    if (tags.empty()) return;
    Queries& rQueries = rSession.Statements();
    if (InIdOrder(tags)) {
        ReadLatestInIdOrder(rQueries, tags, tags.size(), [&](std::size_t k) { return IdAt{tags[k]->id, k}; },
                            rValues);
        return;
    }
    const std::vector<IdAt> order = SortedByIds(tags);
    ReadLatestInIdOrder(rQueries, tags, order.size(), [&](std::size_t k) { return order[k]; }, rValues);
}

namespace {

void FillSeries(Queries& rQueries, const TagInfo& tag, const Observations& observations, std::size_t column) {
    if (observations.ticks.empty()) return;
    const bool interpolated = IsInterpolated(tag.type, tag.step);
    const std::int64_t first = FloorDivide(observations.ticks.front(), kTicksPerMillisecond);

    std::optional<WalkSample> before;
    {
        StatementUse use(rQueries.sampleAtOrBefore);
        use->BindInt64(1, tag.id);
        use->BindInt64(2, first);
        if (use->Step()) ReadSample(*use, tag, interpolated, before.emplace());
    }
    StatementUse after(rQueries.samplesAfter);
    after->BindInt64(1, tag.id);
    after->BindInt64(2, first);
    WalkSeries(observations, column, interpolated, tag.type, std::move(before), [&](WalkSample& rSample) {
        if (!after->Step()) return false;
        ReadSample(*after, tag, interpolated, rSample);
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

}  // namespace

void ReadSeries(ReadSession& rSession, const TagList& tags, const Observations& observations) {
    for (std::size_t t = 0; t < tags.size(); ++t) FillSeries(rSession.Statements(), *tags[t], observations, t);
}

std::vector<runtime::Ref<runtime::ObjectArray>> ReadSamplesBetween(ReadSession& rSession,
                                                                   const TagList& tags,
                                                                   std::int64_t from, std::int64_t to,
                                                                   const MemoryCap& cap) {
    std::vector<runtime::Ref<runtime::ObjectArray>> series;
    series.reserve(tags.size());
    std::uint64_t numValues = 0;
    for (const TagInfo* pTag : tags) {
        series.push_back(SamplesBetween(rSession.Statements(), *pTag, from, to));
        numValues += static_cast<std::uint64_t>(series.back()->Length());
        cap.Require(MemoryCap::ValueBytes(numValues, series.size()));
    }
    return series;
}

}  // namespace historian::sqlite
