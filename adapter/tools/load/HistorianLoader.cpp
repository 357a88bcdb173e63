#include "adapter/tools/load/HistorianLoader.h"

#include <libpq-fe.h>

#include <cstdio>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/Exception.h"
#include "adapter/core/Configuration.h"
#include "adapter/sqlite/SqliteBackend.h"
#include "adapter/core/HistorianTime.h"
#include "adapter/sqlite/Queries.h"
#include "adapter/sqlite/TagValue.h"
#include "adapter/postgres/PostgresSchema.h"
#include "adapter/postgres/PostgresParameters.h"
#include "adapter/tools/load/CopyStream.h"
#include "adapter/tools/load/TextRepair.h"
#include "adapter/tools/load/TimeMap.h"

namespace load {

namespace {

using historian::sqlite::ColumnKind;
using historian::sqlite::Statement;
using historian::sqlite::StatementUse;
using historian::TagValueType;
using historian::postgres::PostgresSession;
using historian::postgres::PostgresTransaction;

using TagTypes = std::unordered_map<std::int64_t, TagValueType>;

// Rows that the file backend leaves out of its reads (a damaged file of an
// older schema version: a time that is not an integer, a batch that ends
// before it begins) are left out of the copy too.
// The batches are those the file backend's own condition keeps.
#define KELBO_READABLE_SAMPLE "typeof(time) = 'integer'"

// What the copy needs besides the two databases: the tags' types, the map
// of the file's times, and where notices of changed texts go.
struct CopyContext {
    PostgresSession& rSession;
    const historian::sqlite::Database& file;
    const Notice& notice;
    TagTypes types;
    TimeMap times;
    std::int64_t changedNames = 0;
    std::int64_t changedValues = 0;
};

// At most this many changed values are named one by one; names always are.
constexpr std::int64_t kValueNotices = 20;

// A name as the file backend presents it; a changed one is reported with
// its row, since the server's tree then differs from the file's bytes.
std::string Name(CopyContext& rContext, const char* table, std::int64_t id, std::string_view bytes) {
    std::string name = PresentedName(bytes);
    if (name.size() != bytes.size() || name != bytes) {
        ++rContext.changedNames;
        rContext.notice(std::string(table) + " row " + std::to_string(id) + ": the name '" + Printable(bytes) +
                        "' is loaded as '" + Printable(name) + "', as the file backend presents it");
    }
    return name;
}

// One value into the columns number, integer, text: the one of the tag's
// type gets the value when the file holds it in that type's storage class
// (as the file backend reads it), the others NULL.  A value of another class
// is no value for the file backend, so all three stay NULL.  A text is
// stored as the file backend decodes it, zero bytes included.
// `where` makes the row's name for a notice.
template <typename Where>
void CopyValue(CopyContext& rContext, CopyStream& rCopy, const Statement& row, int column, TagValueType type,
               const Where& where) {
    double number = 0;
    const ColumnKind kind = row.KindOf(column);
    const bool numeric = type == TagValueType::Float || type == TagValueType::Double;
    const bool hasNumber = numeric && historian::sqlite::ReadNumber(row, column, number);
    if (hasNumber) rCopy.Double(number); else rCopy.Null();
    if (type == TagValueType::Integer && kind == ColumnKind::Integer) rCopy.Int64(row.ColumnInt64(column)); else rCopy.Null();
    if (type != TagValueType::String || kind != ColumnKind::Text) {
        rCopy.Null();
        return;
    }
    const std::string_view bytes = row.ColumnText(column);
    const std::string text = PresentedText(bytes);
    if (text != bytes && rContext.changedValues++ < kValueNotices) {
        rContext.notice(where() + ": the value '" + Printable(bytes) + "' is loaded as '" + Printable(text) + "'");
    }
    rCopy.Text(text);
}

TagValueType TypeOf(const TagTypes& types, std::int64_t tag) {
    const auto found = types.find(tag);
    if (found == types.end()) {
        throw runtime::FileLoadException(
            runtime::String::FromUtf8("The historian file has values of a tag " + std::to_string(tag) + " that does not exist."));
    }
    return found->second;
}

std::int64_t CopyNodes(CopyContext& rContext) {
    CopyStream copy(rContext.rSession, "nodes", "id, parent, position, name");
    Statement rows = rContext.file.Prepare("SELECT id, parent, position, name FROM nodes ORDER BY id");
    StatementUse use(rows);
    while (use->Step()) {
        copy.BeginRow(4);
        copy.Int64(use->ColumnInt64(0));
        if (use->KindOf(1) == ColumnKind::Null) copy.Null(); else copy.Int64(use->ColumnInt64(1));
        copy.Int32(static_cast<std::int32_t>(use->ColumnInt64(2)));
        copy.Text(Name(rContext, "nodes", use->ColumnInt64(0), use->ColumnText(3)));
    }
    return copy.Finish();
}

std::int64_t CopyTags(CopyContext& rContext) {
    CopyStream copy(rContext.rSession, "tags", "id, node, position, name, value_type, step");
    Statement rows = rContext.file.Prepare("SELECT id, node, position, name, value_type, step FROM tags ORDER BY id");
    StatementUse use(rows);
    while (use->Step()) {
        const TagValueType type = historian::ParseTagValueType(use->ColumnText(4));
        rContext.types.emplace(use->ColumnInt64(0), type);
        copy.BeginRow(6);
        copy.Int64(use->ColumnInt64(0));
        copy.Int64(use->ColumnInt64(1));
        copy.Int32(static_cast<std::int32_t>(use->ColumnInt64(2)));
        copy.Text(Name(rContext, "tags", use->ColumnInt64(0), use->ColumnText(3)));
        copy.Text(historian::TagValueTypeName(type));
        copy.Bool(use->ColumnInt64(5) != 0);
    }
    return copy.Finish();
}

std::vector<std::int64_t> Times(const historian::sqlite::Database& file, const std::string& sql, std::int64_t bound) {
    Statement rows = file.Prepare(sql.c_str());
    StatementUse use(rows);
    use->BindInt64(1, bound);
    std::vector<std::int64_t> times;
    while (use->Step()) times.push_back(use->ColumnInt64(0));
    return times;
}

// The distinct days that hold samples, and from them the map of times:
// the file's times beyond the timestamptz's exact range are looked up only
// when a day lies there.
std::set<std::int64_t> DaysAndTimes(CopyContext& rContext) {
    std::set<std::int64_t> days;
    {
        Statement rows = rContext.file.Prepare(
            "SELECT DISTINCT time / 86400000 - (time % 86400000 < 0) FROM samples WHERE " KELBO_READABLE_SAMPLE);
        StatementUse use(rows);
        while (use->Step()) days.insert(use->ColumnInt64(0));
    }
    const bool samplesAbove = !days.empty() && *days.rbegin() >= TimeMap::kHighestExact / 86'400'000;
    const bool samplesBelow = !days.empty() && *days.begin() < TimeMap::kLowestExact / 86'400'000;
    const std::string batchTimes = std::string(" FROM batches WHERE ") + historian::sqlite::kSoundBatch;
    auto distinct = [&](const char* comparison) {
        std::string sql = std::string("SELECT begin_time AS t") + batchTimes + " AND begin_time " + comparison +
                          " ?1 UNION SELECT end_time" + batchTimes + " AND end_time " + comparison + " ?1";
        if (comparison[0] == '>' ? samplesAbove : samplesBelow) {
            sql += std::string(" UNION SELECT time FROM samples WHERE " KELBO_READABLE_SAMPLE " AND time ") +
                   comparison + " ?1";
        }
        return Times(rContext.file, sql + " ORDER BY t", comparison[0] == '>' ? TimeMap::kHighestExact
                                                                               : TimeMap::kLowestExact);
    };
    rContext.times = TimeMap(distinct(">"), distinct("<"));
    return days;
}

// One partition for each month that holds samples, made by the schema's
// function from an instant of that month.
std::int64_t AddPartitions(CopyContext& rContext) {
    std::set<std::int64_t> instants;
    for (const std::int64_t day : DaysAndTimes(rContext)) {
        if (day > TimeMap::kHighestExact / 86'400'000 || day < TimeMap::kLowestExact / 86'400'000) continue;
        const runtime::CivilDate date = runtime::CivilFromDays(day);
        instants.insert(rContext.times.ToPostgres(runtime::DaysFromCivil(date.year, date.month, 1) * 86'400'000));
    }
    if (rContext.times.HasAbove()) instants.insert(rContext.times.ToPostgres(TimeMap::kHighestExact + 1));
    if (rContext.times.HasBelow()) instants.insert(rContext.times.ToPostgres(TimeMap::kLowestExact - 1));
    for (const std::int64_t instant : instants) {
        const std::string value = historian::postgres::BigEndian64(static_cast<std::uint64_t>(instant));
        const char* values[] = {value.data()};
        const int lengths[] = {8};
        const int formats[] = {1};
        const unsigned types[] = {historian::postgres::kTimestampTzOid};
        rContext.rSession.Check(PQexecParams(rContext.rSession.Handle(), "SELECT historian_add_month($1)", 1, types,
                                             values, lengths, formats, 0),
                                PGRES_TUPLES_OK,
                                "The partition of the month of " +
                                    historian::FormatIsoMilliseconds(historian::postgres::FromPostgresTime(instant)) +
                                    " cannot be made");
    }
    return static_cast<std::int64_t>(instants.size());
}

std::int64_t CopySamples(CopyContext& rContext) {
    CopyStream copy(rContext.rSession, "samples", "tag, time, number, integer, text");
    Statement rows =
        rContext.file.Prepare("SELECT tag, time, value FROM samples WHERE " KELBO_READABLE_SAMPLE " ORDER BY tag, time");
    StatementUse use(rows);
    while (use->Step()) {
        const std::int64_t tag = use->ColumnInt64(0);
        const std::int64_t time = use->ColumnInt64(1);
        copy.BeginRow(5);
        copy.Int64(tag);
        copy.TimeMicroseconds(rContext.times.ToPostgres(time));
        CopyValue(rContext, copy, *use, 2, TypeOf(rContext.types, tag), [&] {
            return "samples row (tag " + std::to_string(tag) + ", time " + std::to_string(time) + ")";
        });
    }
    return copy.Finish();
}

std::int64_t CopyBatches(CopyContext& rContext) {
    CopyStream copy(rContext.rSession, "batches", "id, node, name, begin_time, end_time");
    Statement rows = rContext.file.Prepare(
        (std::string("SELECT id, node, name, begin_time, end_time FROM batches WHERE ") + historian::sqlite::kSoundBatch +
         " ORDER BY id")
            .c_str());
    StatementUse use(rows);
    while (use->Step()) {
        copy.BeginRow(5);
        copy.Int64(use->ColumnInt64(0));
        copy.Int64(use->ColumnInt64(1));
        copy.Text(Name(rContext, "batches", use->ColumnInt64(0), use->ColumnText(2)));
        copy.TimeMicroseconds(rContext.times.ToPostgres(use->ColumnInt64(3)));
        if (use->KindOf(4) == ColumnKind::Null) {
            copy.Null();
        } else {
            copy.TimeMicroseconds(rContext.times.ToPostgres(use->ColumnInt64(4)));
        }
    }
    return copy.Finish();
}

std::int64_t CopyBatchValues(CopyContext& rContext) {
    CopyStream copy(rContext.rSession, "batch_values", "batch, tag, number, integer, text");
    Statement rows = rContext.file.Prepare((std::string("SELECT batch, tag, value FROM batch_values WHERE batch IN"
                                                        " (SELECT id FROM batches WHERE ") +
                                            historian::sqlite::kSoundBatch + ") ORDER BY batch, tag")
                                               .c_str());
    StatementUse use(rows);
    while (use->Step()) {
        const std::int64_t batch = use->ColumnInt64(0);
        const std::int64_t tag = use->ColumnInt64(1);
        copy.BeginRow(5);
        copy.Int64(batch);
        copy.Int64(tag);
        CopyValue(rContext, copy, *use, 2, TypeOf(rContext.types, tag), [&] {
            return "batch_values row (batch " + std::to_string(batch) + ", tag " + std::to_string(tag) + ")";
        });
    }
    return copy.Finish();
}

LoadCounts CopyTables(PostgresSession& rSession, const historian::sqlite::Database& file, const Notice& notice) {
    LoadCounts counts;
    CopyContext context{rSession, file, notice, {}, {}};
    counts.nodes = CopyNodes(context);
    counts.tags = CopyTags(context);
    counts.partitions = AddPartitions(context);
    counts.samples = CopySamples(context);
    counts.batches = CopyBatches(context);
    counts.batchValues = CopyBatchValues(context);
    if (context.changedValues > kValueNotices) {
        notice(std::to_string(context.changedValues - kValueNotices) + " further values with ill-formed UTF-8 are loaded"
               " as the file backend decodes them");
    }
    counts.changedNames = context.changedNames;
    counts.changedValues = context.changedValues;
    return counts;
}

}  // namespace

void PrintNotice(const std::string& message) { std::fprintf(stderr, "kelbo-load: %s\n", message.c_str()); }

LoadCounts LoadHistorian(const std::string& historianFile, const std::string& conninfo, const Notice& notice) {
    historian::sqlite::FilePlace place;
    const std::unique_ptr<historian::sqlite::ReadSession> hFile = historian::sqlite::SqliteBackend::OpenFirst(
        historianFile, historian::Configuration::kDefaultBusyTimeoutMilliseconds, place);
    const historian::sqlite::ReadSession::Snapshot snapshot(*hFile);
    const std::unique_ptr<PostgresSession> hSession = PostgresSession::Connect(conninfo);
    const int version = historian::postgres::ReadSchemaVersion(*hSession);
    if (version != 0) {
        throw runtime::InvalidOperationException(runtime::String::FromUtf8(
            "The database already holds a historian (schema version " + std::to_string(version) +
            "); load into an empty database."));
    }
    PostgresTransaction transaction(*hSession, PostgresTransaction::Kind::Write);
    historian::postgres::ApplySchemaSteps(*hSession, 0);
    const LoadCounts counts = CopyTables(*hSession, hFile->File(), notice);
    transaction.Commit();
    // Statistics for the planner, which would otherwise guess at the new rows.
    hSession->Execute("ANALYZE");
    return counts;
}

}  // namespace load
