#include "adapter/tools/load/HistorianLoader.h"

#include <libpq-fe.h>

#include <string>
#include <unordered_map>

#include "runtime/Exception.h"
#include "adapter/core/Configuration.h"
#include "adapter/sqlite/SqliteBackend.h"
#include "adapter/core/HistorianTime.h"
#include "adapter/sqlite/Queries.h"
#include "adapter/sqlite/TagValue.h"
#include "adapter/postgres/PostgresSchema.h"
#include "adapter/tools/load/CopyStream.h"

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

// One value into the columns number, integer, text: the one of the tag's
// type gets the value when the file holds it in that type's storage class
// (as the file backend reads it), the others NULL.  A value of another class
// is no value for the file backend, so all three stay NULL.
void CopyValue(CopyStream& rCopy, const Statement& row, int column, TagValueType type) {
    double number = 0;
    const ColumnKind kind = row.KindOf(column);
    const bool numeric = type == TagValueType::Float || type == TagValueType::Double;
    const bool hasNumber = numeric && historian::sqlite::ReadNumber(row, column, number);
    if (hasNumber) rCopy.Double(number); else rCopy.Null();
    if (type == TagValueType::Integer && kind == ColumnKind::Integer) rCopy.Int64(row.ColumnInt64(column)); else rCopy.Null();
    if (type == TagValueType::String && kind == ColumnKind::Text) rCopy.Text(row.ColumnText(column)); else rCopy.Null();
}

TagValueType TypeOf(const TagTypes& types, std::int64_t tag) {
    const auto found = types.find(tag);
    if (found == types.end()) {
        throw runtime::FileLoadException(
            runtime::String::FromUtf8("The historian file has values of a tag " + std::to_string(tag) + " that does not exist."));
    }
    return found->second;
}

std::int64_t CopyNodes(PostgresSession& rSession, const historian::sqlite::Database& file) {
    CopyStream copy(rSession, "nodes", "id, parent, position, name");
    Statement rows = file.Prepare("SELECT id, parent, position, name FROM nodes ORDER BY id");
    StatementUse use(rows);
    while (use->Step()) {
        copy.BeginRow(4);
        copy.Int64(use->ColumnInt64(0));
        if (use->KindOf(1) == ColumnKind::Null) copy.Null(); else copy.Int64(use->ColumnInt64(1));
        copy.Int32(static_cast<std::int32_t>(use->ColumnInt64(2)));
        copy.Text(use->ColumnText(3));
    }
    return copy.Finish();
}

std::int64_t CopyTags(PostgresSession& rSession, const historian::sqlite::Database& file, TagTypes& rTypes) {
    CopyStream copy(rSession, "tags", "id, node, position, name, value_type, step");
    Statement rows = file.Prepare("SELECT id, node, position, name, value_type, step FROM tags ORDER BY id");
    StatementUse use(rows);
    while (use->Step()) {
        const TagValueType type = historian::ParseTagValueType(use->ColumnText(4));
        rTypes.emplace(use->ColumnInt64(0), type);
        copy.BeginRow(6);
        copy.Int64(use->ColumnInt64(0));
        copy.Int64(use->ColumnInt64(1));
        copy.Int32(static_cast<std::int32_t>(use->ColumnInt64(2)));
        copy.Text(use->ColumnText(3));
        copy.Text(historian::TagValueTypeName(type));
        copy.Bool(use->ColumnInt64(5) != 0);
    }
    return copy.Finish();
}

// One partition for each month that holds samples; the month is worked out
// by the server, from the first millisecond of each distinct month.
std::int64_t AddPartitions(PostgresSession& rSession, const historian::sqlite::Database& file) {
    Statement months = file.Prepare(
        "SELECT DISTINCT strftime('%Y-%m-01T00:00:00Z', time / 1000 - (time % 1000 < 0), 'unixepoch') FROM samples"
        " WHERE " KELBO_READABLE_SAMPLE);
    std::int64_t count = 0;
    StatementUse use(months);
    while (use->Step()) {
        const std::string month(use->ColumnText(0));
        const char* values[] = {month.c_str()};
        rSession.Check(PQexecParams(rSession.Handle(), "SELECT historian_add_month($1::timestamptz)", 1, nullptr,
                                    values, nullptr, nullptr, 0),
                       PGRES_TUPLES_OK, "The partition of " + month + " cannot be made");
        ++count;
    }
    return count;
}

std::int64_t CopySamples(PostgresSession& rSession, const historian::sqlite::Database& file, const TagTypes& types) {
    CopyStream copy(rSession, "samples", "tag, time, number, integer, text");
    Statement rows = file.Prepare("SELECT tag, time, value FROM samples WHERE " KELBO_READABLE_SAMPLE " ORDER BY tag, time");
    StatementUse use(rows);
    while (use->Step()) {
        const std::int64_t tag = use->ColumnInt64(0);
        copy.BeginRow(5);
        copy.Int64(tag);
        copy.Time(use->ColumnInt64(1));
        CopyValue(copy, *use, 2, TypeOf(types, tag));
    }
    return copy.Finish();
}

std::int64_t CopyBatches(PostgresSession& rSession, const historian::sqlite::Database& file) {
    CopyStream copy(rSession, "batches", "id, node, name, begin_time, end_time");
    Statement rows = file.Prepare(
        (std::string("SELECT id, node, name, begin_time, end_time FROM batches WHERE ") + historian::sqlite::kSoundBatch +
         " ORDER BY id")
            .c_str());
    StatementUse use(rows);
    while (use->Step()) {
        copy.BeginRow(5);
        copy.Int64(use->ColumnInt64(0));
        copy.Int64(use->ColumnInt64(1));
        copy.Text(use->ColumnText(2));
        copy.Time(use->ColumnInt64(3));
        if (use->KindOf(4) == ColumnKind::Null) copy.Null(); else copy.Time(use->ColumnInt64(4));
    }
    return copy.Finish();
}

std::int64_t CopyBatchValues(PostgresSession& rSession, const historian::sqlite::Database& file, const TagTypes& types) {
    CopyStream copy(rSession, "batch_values", "batch, tag, number, integer, text");
    Statement rows = file.Prepare((std::string("SELECT batch, tag, value FROM batch_values WHERE batch IN"
                                               " (SELECT id FROM batches WHERE ") +
                                   historian::sqlite::kSoundBatch + ") ORDER BY batch, tag")
                                      .c_str());
    StatementUse use(rows);
    while (use->Step()) {
        const std::int64_t tag = use->ColumnInt64(1);
        copy.BeginRow(5);
        copy.Int64(use->ColumnInt64(0));
        copy.Int64(tag);
        CopyValue(copy, *use, 2, TypeOf(types, tag));
    }
    return copy.Finish();
}

LoadCounts CopyTables(PostgresSession& rSession, const historian::sqlite::Database& file) {
    LoadCounts counts;
    TagTypes types;
    counts.nodes = CopyNodes(rSession, file);
    counts.tags = CopyTags(rSession, file, types);
    counts.partitions = AddPartitions(rSession, file);
    counts.samples = CopySamples(rSession, file, types);
    counts.batches = CopyBatches(rSession, file);
    counts.batchValues = CopyBatchValues(rSession, file, types);
    return counts;
}

}  // namespace

LoadCounts LoadHistorian(const std::string& historianFile, const std::string& conninfo) {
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
    const LoadCounts counts = CopyTables(*hSession, hFile->File());
    transaction.Commit();
    // Statistics for the planner, which would otherwise guess at the new rows.
    hSession->Execute("ANALYZE");
    return counts;
}

}  // namespace load
