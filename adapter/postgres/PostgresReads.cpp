#include "adapter/postgres/PostgresReads.h"

#include <algorithm>
#include <optional>

#include "runtime/Exception.h"
#include "adapter/core/HistorianTime.h"
#include "adapter/core/PresentedName.h"
#include "adapter/core/SeriesWalk.h"
#include "adapter/postgres/PostgresQueries.h"
#include "adapter/postgres/PostgresRows.h"

namespace historian::postgres {

namespace {

// Which of the value columns number, integer, text holds the tag's values.
int ValueKind(TagValueType type) { return type == TagValueType::Integer ? 1 : type == TagValueType::String ? 2 : 0; }

// The box of the value in `column`, or an empty slot.
runtime::Object BoxColumn(const PostgresRow& row, int column, TagValueType type) {
    if (row.IsNull(column)) return runtime::Object();
    switch (type) {
    case TagValueType::Float:
    case TagValueType::Double: return BoxNumber(row.Double(column), type);
    // As the file backend boxes them: a double, which a host takes as a float cell.
    case TagValueType::Integer: return runtime::Object::BoxDouble(static_cast<double>(row.Int64(column)));
    case TagValueType::String: return runtime::Object::BoxString(runtime::String::FromUtf8(row.Text(column)));
    }
    return runtime::Object();
}

// The box of the value, where the value columns number, integer, text start
// at `first`: the one of the tag's type holds it, or NULL for a sample
// without one.
runtime::Object BoxValue(const PostgresRow& row, int first, TagValueType type) {
    return BoxColumn(row, first + ValueKind(type), type);
}

PostgresParameters TagIds(const TagList& tags) {
    std::vector<std::int64_t> ids;
    ids.reserve(tags.size());
    for (const TagInfo* pTag : tags) ids.push_back(pTag->id);
    PostgresParameters parameters;
    parameters.AddInt64Array(ids);
    return parameters;
}

// Calls each(kind, positions, parameters) for every value column that holds
// the values of some of the tags, with their positions in `tags` and the
// parameters of a statement of kHistory or kDiscrete for them.
template <class Each>
void ForEachValueKind(const TagList& tags, std::int64_t from, std::int64_t to, Each&& each) {
    for (int kind = 0; kind < 3; ++kind) {
        std::vector<std::size_t> positions;
        TagList group;
        for (std::size_t t = 0; t < tags.size(); ++t) {
            if (ValueKind(tags[t]->type) != kind) continue;
            positions.push_back(t);
            group.push_back(tags[t]);
        }
        if (positions.empty()) continue;
        PostgresParameters parameters = TagIds(group);
        parameters.AddTime(from);
        parameters.AddTime(to);
        each(kind, positions, parameters);
    }
}

[[noreturn]] void ThrowOutOfOrder() {
    throw runtime::IOException(runtime::String(u"The server sent the samples of a read out of order."));
}

// Reads the rows of one statement whose rows start with (ord, time), grouped
// by ord in time order, tag by tag.
class TagRows {
public:
    TagRows(PostgresSession& rSession, const StatementText& statement, const PostgresParameters& parameters)
        : m_rows(rSession, statement, parameters) {
        Advance();
    }

    // The next row of tag `ord` (1-based), or false when its rows are done.
    bool NextOf(std::int64_t ord) {
        if (m_consumed) Advance();
        if (!m_have || m_ord != ord) {
            if (m_have && m_ord < ord) ThrowOutOfOrder();
            return false;
        }
        if (m_lastOrd == ord && m_time <= m_lastTime) ThrowOutOfOrder();
        m_lastOrd = ord;
        m_lastTime = m_time;
        m_consumed = true;
        return true;
    }
    // Skips what is left of tag `ord`.
    void Finish(std::int64_t ord) {
        while (NextOf(ord)) {
        }
    }
    PostgresRow Row() const noexcept { return m_rows.Row(); }
    // The time of that row (column 1), decoded once as the row was read.
    std::int64_t Time() const noexcept { return m_time; }

private:
    void Advance() {
        m_consumed = false;
        m_have = m_rows.Next();
        if (m_have) {
            m_ord = m_rows.Row().Int64(0);
            m_time = m_rows.Row().Time(1);
        }
    }

    PostgresRows m_rows;
    bool m_have = false;
    bool m_consumed = false;
    std::int64_t m_ord = 0;
    std::int64_t m_time = 0;
    std::int64_t m_lastOrd = 0;
    std::int64_t m_lastTime = 0;
};

// The sample at `time` (Unix milliseconds) whose value is in column `value`.
WalkSample ReadWalkSample(const PostgresRow& row, std::int64_t time, int value, const TagInfo& tag,
                          bool interpolated) {
    WalkSample sample;
    sample.time = ClampUnixMilliseconds(time);
    if (interpolated) {
        sample.hasValue = !row.IsNull(value);
        if (sample.hasValue) sample.number = row.Double(value);
    } else {
        sample.box = BoxColumn(row, value, tag.type);
        sample.hasValue = !sample.box.IsNull();
    }
    return sample;
}

// The samples of a tag on either side of the observations.
struct Bounds {
    std::optional<WalkSample> before;  // the newest at or before the first
    std::optional<WalkSample> after;   // the first after the last
};

std::vector<Bounds> ReadBounds(PostgresSession& rSession, const TagList& tags, const PostgresParameters& parameters) {
    PostgresRows rows(rSession, kHistoryBounds, parameters);
    std::vector<Bounds> bounds;
    bounds.reserve(tags.size());
    while (rows.Next()) {
        if (bounds.size() >= tags.size()) ThrowOutOfOrder();
        const TagInfo& tag = *tags[bounds.size()];
        const bool interpolated = IsInterpolated(tag.type, tag.step);
        Bounds tagBounds;
        const int kind = ValueKind(tag.type);
        const PostgresRow row = rows.Row();
        if (!row.IsNull(0)) tagBounds.before = ReadWalkSample(row, row.Time(0), 1 + kind, tag, interpolated);
        if (!row.IsNull(4)) tagBounds.after = ReadWalkSample(row, row.Time(4), 5 + kind, tag, interpolated);
        bounds.push_back(std::move(tagBounds));
    }
    if (bounds.size() != tags.size()) ThrowOutOfOrder();
    return bounds;
}

// Slot i of `values` from row i, one row per tag in the tags' order, its
// value columns starting at `first`; slots without a value are left as they
// are.
void FillValues(PostgresRows& rRows, const TagList& tags, int first, runtime::ObjectArray& rValues) {
    for (std::size_t i = 0; rRows.Next(); ++i) {
        if (i >= tags.size()) ThrowOutOfOrder();
        runtime::Object value = BoxValue(rRows.Row(), first, tags[i]->type);
        if (!value.IsNull()) rValues[static_cast<std::int64_t>(i)] = std::move(value);
    }
}

}  // namespace

void ReadCurrentValues(PostgresSession& rSession, const TagList& tags, runtime::ObjectArray& rValues) {
    PostgresRows rows(rSession, kCurrent, TagIds(tags));
    FillValues(rows, tags, 1, rValues);
}

bool ReadLatestTime(PostgresSession& rSession, std::int64_t tagId, std::int64_t& rTime) {
    PostgresParameters parameters;
    parameters.AddInt64(tagId);
    PostgresRows rows(rSession, kLatestTime, parameters);
    if (!rows.Next()) return false;
    rTime = rows.Row().Time(0);
    return true;
}

void ReadSeries(PostgresSession& rSession, const TagList& tags, const Observations& observations) {
    if (observations.ticks.empty() || tags.empty()) return;
    const std::int64_t first = FloorDivide(observations.ticks.front(), kTicksPerMillisecond);
    const std::int64_t last = std::max(first, FloorDivide(observations.ticks.back(), kTicksPerMillisecond));
    PostgresParameters parameters = TagIds(tags);
    parameters.AddTime(first);
    parameters.AddTime(last);
    std::vector<Bounds> bounds = ReadBounds(rSession, tags, parameters);
    ForEachValueKind(tags, first, last, [&](int kind, const std::vector<std::size_t>& positions,
                                            const PostgresParameters& group) {
        TagRows tagRows(rSession, kHistory[kind], group);
        for (std::size_t g = 0; g < positions.size(); ++g) {
            const std::size_t t = positions[g];
            const TagInfo& tag = *tags[t];
            const auto ord = static_cast<std::int64_t>(g + 1);
            const bool interpolated = IsInterpolated(tag.type, tag.step);
            std::optional<WalkSample>& rAfter = bounds[t].after;
            WalkSeries(observations, t, interpolated, tag.type, std::move(bounds[t].before), [&](WalkSample& rSample) {
                if (tagRows.NextOf(ord)) {
                    rSample = ReadWalkSample(tagRows.Row(), tagRows.Time(), 2, tag, interpolated);
                    return true;
                }
                if (!rAfter) return false;
                rSample = std::move(*rAfter);
                rAfter.reset();
                return true;
            });
            tagRows.Finish(ord);
        }
    });
}

SelectedBatch ReadSelectedBatch(PostgresSession& rSession, const runtime::String& name, runtime::DateTime hint,
                                const std::int64_t* pNodeId, const std::string& nodePath) {
    // The server holds presented names (as the loader stores them), which the
    // file backend also selects by: a name with a zero byte is asked for up
    // to it.
    const std::string utf8 = PresentedName(name.ToUtf8());
    PostgresParameters parameters;
    parameters.AddText(utf8);
    parameters.AddTime(ToUnixMilliseconds(hint));
    if (pNodeId != nullptr) parameters.AddInt64(*pNodeId);
    PostgresRows rows(rSession, pNodeId != nullptr ? kBatchByNameOnNode : kBatchByName, parameters);
    if (!rows.Next()) {
        std::string message = "There is no batch named '" + utf8 + "'";
        if (pNodeId != nullptr) message += " on the node '" + nodePath + "'";
        throw runtime::ArgumentException(runtime::String::FromUtf8(message + "."));
    }
    SelectedBatch batch;
    batch.id = rows.Row().Int64(0);
    batch.begin = rows.Row().Time(1);
    batch.running = rows.Row().IsNull(2);
    batch.end = batch.running ? 0 : rows.Row().Time(2);
    return batch;
}

runtime::Ref<orvid::BatchInfoList> ReadActiveBatches(PostgresSession& rSession, std::int64_t nodeId,
                                                      runtime::DateTime start, runtime::DateTime end) {
    PostgresParameters parameters;
    parameters.AddInt64(nodeId);
    parameters.AddTime(ToUnixMilliseconds(start));
    parameters.AddTime(ToUnixMilliseconds(end));
    PostgresRows rows(rSession, kActiveBatches, parameters);
    std::vector<orvid::BatchInfo> batches;
    while (rows.Next()) {
        const PostgresRow row = rows.Row();
        batches.push_back(orvid::BatchInfo{runtime::String::FromUtf8(row.Text(0)), FromUnixMilliseconds(row.Time(1)),
                                            row.IsNull(2) ? MaxUtc() : FromUnixMilliseconds(row.Time(2))});
    }
    if (batches.empty()) return nullptr;
    return runtime::New<orvid::BatchInfoList>(std::move(batches));
}

void ReadBatchValues(PostgresSession& rSession, const TagList& tags, std::int64_t batchId,
                     runtime::ObjectArray& rValues) {
    PostgresParameters parameters = TagIds(tags);
    parameters.AddInt64(batchId);
    PostgresRows rows(rSession, kBatchValues, parameters);
    FillValues(rows, tags, 0, rValues);
}

std::vector<runtime::Ref<runtime::ObjectArray>> ReadSamplesBetween(PostgresSession& rSession, const TagList& tags,
                                                                   std::int64_t from, std::int64_t to,
                                                                   const MemoryCap& cap) {
    std::vector<runtime::Ref<runtime::ObjectArray>> series(tags.size());
    std::uint64_t numValues = 0;
    std::uint64_t numSeries = 0;
    ForEachValueKind(tags, from, to, [&](int kind, const std::vector<std::size_t>& positions,
                                         const PostgresParameters& group) {
        TagRows tagRows(rSession, kDiscrete[kind], group);
        for (std::size_t g = 0; g < positions.size(); ++g) {
            const std::size_t t = positions[g];
            std::vector<runtime::Object> values;
            while (tagRows.NextOf(static_cast<std::int64_t>(g + 1))) {
                values.push_back(BoxColumn(tagRows.Row(), 2, tags[t]->type));
            }
            auto hArray = runtime::NewArray<runtime::Object>(static_cast<std::int64_t>(values.size()));
            for (std::size_t i = 0; i < values.size(); ++i) (*hArray)[static_cast<std::int64_t>(i)] = std::move(values[i]);
            series[t] = std::move(hArray);
            numValues += values.size();
            cap.Require(MemoryCap::ValueBytes(numValues, ++numSeries));
        }
    });
    return series;
}

}  // namespace historian::postgres
