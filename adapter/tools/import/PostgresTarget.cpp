/*
 * Writes an import into PostgreSQL over one libpq session: single rows through parameterised
 * statements, samples through a COPY stream. Begin settles the schema and the month partitions,
 * opens the transaction, locks the tables and reads the tree; the Add and Put methods then work
 * inside that transaction until Commit. Between BeginSamples and EndSamples the connection belongs
 * to the COPY, so no other statement may be sent there. Whether the database was empty at the
 * start decides where the schema is made and how much is analyzed at the end.
 */
#include "adapter/tools/import/PostgresTarget.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <string_view>

#include "adapter/postgres/PostgresParameters.h"
#include "adapter/postgres/PostgresSchema.h"
#include "adapter/postgres/PostgresSchemaSql.h"
#include "runtime/Exception.h"

namespace import {

namespace {

using historian::TagValueType;
using historian::postgres::PostgresSession;
using historian::postgres::PostgresTransaction;

// A statement with text parameters (NULL for a missing one) whose result
// the caller reads as text.
class Result {
public:
    // The pointers in `values` lead into the strings of `parameters`, which live until the call
    // returns. No parameter types are given, so the server infers them from the statement, and the
    // final 0 asks for results as text.
    Result(PostgresSession& rSession, const char* sql, const std::vector<std::optional<std::string>>& parameters,
           const std::string& what) {
        std::vector<const char*> values;
        for (const auto& parameter : parameters) values.push_back(parameter ? parameter->c_str() : nullptr);
        m_pResult = PQexecParams(rSession.Handle(), sql, static_cast<int>(values.size()), nullptr, values.data(),
                                 nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(m_pResult);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            // Copied first, because the message belongs to the result that PQclear frees. The
            // result is freed here by hand, since a constructor that throws does not get its
            // destructor run.
            const std::string reason = PQresultErrorMessage(m_pResult);
            PQclear(m_pResult);
            m_pResult = nullptr;
            rSession.Fail(what, reason.c_str());
        }
    }
    ~Result() { PQclear(m_pResult); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    int Rows() const { return PQntuples(m_pResult); }
    bool IsNull(int row, int column) const { return PQgetisnull(m_pResult, row, column) != 0; }
    // A NULL reads as an empty string here and as 0 through Int64, so a column that may be NULL
    // has to be asked with IsNull first.
    std::string Text(int row, int column) const { return PQgetvalue(m_pResult, row, column); }
    std::int64_t Int64(int row, int column) const { return std::strtoll(PQgetvalue(m_pResult, row, column), nullptr, 10); }

private:
    PGresult* m_pResult = nullptr;
};

// Times as milliseconds since the Unix epoch, in text: added to the epoch as
// an interval of microseconds alone, which no time zone changes.
#define KELBO_TIME(n) "(timestamptz 'epoch' + $" #n "::int8 * interval '1 millisecond')"
#define KELBO_MILLISECONDS(column) "floor(extract(epoch FROM " column ") * 1000)::int8"

std::optional<std::string> Number(std::int64_t value) { return std::to_string(value); }
std::optional<std::string> Optional(const std::optional<std::int64_t>& value) {
    return value ? Number(*value) : std::nullopt;
}

}  // namespace

PostgresTarget::PostgresTarget(const std::string& conninfo) : m_hSession(PostgresSession::Connect(conninfo)) {}

// The order matters: a connection in the middle of a COPY takes no other statement, so the stream
// goes before the transaction, and both before the session they use.
PostgresTarget::~PostgresTarget() {
    m_hCopy.reset();
    m_hTransaction.reset();
}

void PostgresTarget::AddMonths(const std::vector<std::int64_t>& months) {
    for (const std::int64_t month : months) {
        Result(*m_hSession, "SELECT historian_add_month(" KELBO_TIME(1) ")", {Number(month)},
               "The partition of a month cannot be made");
    }
}

// Version 0 stands for a database without a historian. There the schema and partitions belong to
// the import's own transaction and vanish with it if it fails; in an existing historian they are
// committed beforehand and stay even if the import is refused.
StoredTree PostgresTarget::Begin(const std::vector<std::int64_t>& months) {
    const int version = historian::postgres::ReadSchemaVersion(*m_hSession);
    if (version > historian::postgres::kSchemaVersion) {
        throw runtime::InvalidOperationException(runtime::String::FromUtf8(
            "The database holds a historian of schema version " + std::to_string(version) +
            ", newer than this tool writes (" + std::to_string(historian::postgres::kSchemaVersion) + ")."));
    }
    m_wasEmpty = version == 0;
    if (!m_wasEmpty) {
        // Making a partition locks the samples against readers until its
        // transaction ends, so the new months (empty, and so invisible to
        // reads) and a newer schema are committed before the import starts.
        PostgresTransaction prepare(*m_hSession, PostgresTransaction::Kind::Write);
        historian::postgres::ApplySchemaSteps(*m_hSession, version);
        AddMonths(months);
        prepare.Commit();
    }
    m_hTransaction = std::make_unique<PostgresTransaction>(*m_hSession, PostgresTransaction::Kind::Write);
    if (m_wasEmpty) {
        historian::postgres::ApplySchemaSteps(*m_hSession, 0);
        AddMonths(months);
    }
    // Another import waits here until this one ends, so both cannot take
    // the same new ids; readers are not held up.
    m_hSession->Execute("LOCK TABLE nodes, tags, batches, batch_values IN SHARE ROW EXCLUSIVE MODE",
                        "The historian's tables cannot be locked for the import");
    // Read after the lock: rows that another import committed during the wait have to be in the
    // tree, or their ids would be given out again.
    return ReadTree();
}

// The order by id settles ties in the importer, whose stable sort by position leaves the lower id
// first among siblings at one position.
StoredTree PostgresTarget::ReadTree() {
    StoredTree tree;
    {
        const Result rows(*m_hSession, "SELECT id, parent, position, name FROM nodes ORDER BY id", {},
                          "The nodes cannot be read");
        for (int r = 0; r < rows.Rows(); ++r) {
            StoredNode node{rows.Int64(r, 0), std::nullopt, rows.Int64(r, 2), rows.Text(r, 3)};
            if (!rows.IsNull(r, 1)) node.parent = rows.Int64(r, 1);
            tree.nodes.push_back(std::move(node));
        }
    }
    {
        // A boolean would arrive as "t" or "f", which Int64 reads as 0 either way; the cast to int
        // gives 1 or 0.
        const Result rows(*m_hSession, "SELECT id, node, position, name, value_type, step::int FROM tags ORDER BY id",
                          {}, "The tags cannot be read");
        for (int r = 0; r < rows.Rows(); ++r) {
            tree.tags.push_back(StoredTag{rows.Int64(r, 0), rows.Int64(r, 1), rows.Int64(r, 2), rows.Text(r, 3),
                                          historian::ParseTagValueType(rows.Text(r, 4)), rows.Int64(r, 5) != 0});
        }
    }
    {
        const Result rows(*m_hSession,
                          "SELECT id, node, name, " KELBO_MILLISECONDS("begin_time") ", " KELBO_MILLISECONDS(
                              "end_time") " FROM batches ORDER BY id",
                          {}, "The batches cannot be read");
        for (int r = 0; r < rows.Rows(); ++r) {
            StoredBatch batch{rows.Int64(r, 0), rows.Int64(r, 1), rows.Text(r, 2), rows.Int64(r, 3), std::nullopt};
            if (!rows.IsNull(r, 4)) batch.end = rows.Int64(r, 4);
            tree.batches.push_back(std::move(batch));
        }
    }
    return tree;
}

void PostgresTarget::AddNode(const StoredNode& node) {
    Result(*m_hSession, "INSERT INTO nodes (id, parent, position, name) VALUES ($1, $2, $3, $4)",
           {Number(node.id), Optional(node.parent), Number(node.position), node.name}, "A node cannot be added");
}

void PostgresTarget::AddTag(const StoredTag& tag) {
    Result(*m_hSession, "INSERT INTO tags (id, node, position, name, value_type, step) VALUES ($1, $2, $3, $4, $5, $6)",
           {Number(tag.id), Number(tag.node), Number(tag.position), tag.name,
            std::string(historian::TagValueTypeName(tag.type)), std::string(tag.step ? "true" : "false")},
           "A tag cannot be added");
}

// LIKE copies the columns but not the unique index, so a COPY into the temporary table meets no
// conflict; that is left to EndSamples. The column list given to the stream has to match the order
// in which AddSample writes its fields.
void PostgresTarget::BeginSamples(bool replace) {
    m_replace = replace;
    // With --replace the rows go through a table of their own, from which
    // one statement puts each in place of the sample it meets.
    if (replace) {
        m_hSession->Execute("CREATE TEMPORARY TABLE import_samples (LIKE samples) ON COMMIT DROP",
                            "The table of the new samples cannot be made");
    }
    m_hCopy = std::make_unique<load::CopyStream>(*m_hSession, replace ? "import_samples" : "samples",
                                                 "tag, time, number, integer, text");
}

// Fills one of the three value columns and leaves the others NULL: an integer 5 goes out as tag,
// time, NULL, 5, NULL. The answer is true even for a time the tag holds, since the server reports
// that when the COPY ends.
bool PostgresTarget::AddSample(std::int64_t tag, std::int64_t time, const StoredValue& value) {
    load::CopyStream& rCopy = *m_hCopy;
    rCopy.BeginRow(5);
    rCopy.Int64(tag);
    rCopy.Time(time);
    if (value.type == TagValueType::Float || value.type == TagValueType::Double) rCopy.Double(value.number); else rCopy.Null();
    if (value.type == TagValueType::Integer) rCopy.Int64(value.integer); else rCopy.Null();
    if (value.type == TagValueType::String) rCopy.Text(value.text); else rCopy.Null();
    return true;
}

std::optional<std::size_t> PostgresTarget::EndSamples() {
    load::CopyStream::Failure failure;
    const bool done = m_hCopy->TryFinish(failure);
    // Ends the stream's use of the connection before the next statement; `failure` is a local and
    // outlives it.
    m_hCopy.reset();
    if (!done) {
        // A sample at a time the tag holds: the server names the row of the
        // COPY ("COPY samples, line 17"), counted from 1.
        const std::size_t line = failure.context.find("line ");
        if (failure.state == "23505" && line != std::string::npos) {
            return static_cast<std::size_t>(std::strtoull(failure.context.c_str() + line + 5, nullptr, 10) - 1);
        }
        m_hSession->Fail("The samples cannot be written", failure.message.c_str());
    }
    // ON CONFLICT DO UPDATE fails if one statement meets the same tag and time twice, so this
    // depends on WriteSamples sending just the last of such samples. SELECT * fits because LIKE
    // kept the column order.
    if (m_replace) {
        m_hSession->Execute("INSERT INTO samples SELECT * FROM import_samples ON CONFLICT (tag, time) DO UPDATE"
                            " SET number = EXCLUDED.number, integer = EXCLUDED.integer, text = EXCLUDED.text",
                            "The samples cannot be written");
    }
    return std::nullopt;
}

// A missing end is sent as NULL, and the epoch plus a NULL interval is NULL, so the column stays
// empty.
void PostgresTarget::AddBatch(const StoredBatch& batch) {
    Result(*m_hSession,
           "INSERT INTO batches (id, node, name, begin_time, end_time) VALUES ($1, $2, $3, " KELBO_TIME(4) ", "
           KELBO_TIME(5) ")",
           {Number(batch.id), Number(batch.node), batch.name, Number(batch.begin), Optional(batch.end)},
           "A batch cannot be added");
}

void PostgresTarget::SetBatchEnd(std::int64_t batch, std::optional<std::int64_t> end) {
    Result(*m_hSession, "UPDATE batches SET end_time = " KELBO_TIME(2) " WHERE id = $1", {Number(batch), Optional(end)},
           "A batch's end cannot be changed");
}

bool PostgresTarget::HasBatchValue(std::int64_t batch, std::int64_t tag) {
    const Result rows(*m_hSession, "SELECT 1 FROM batch_values WHERE batch = $1 AND tag = $2",
                      {Number(batch), Number(tag)}, "The batch values cannot be read");
    return rows.Rows() > 0;
}

// Overwrites a value the batch already has for the tag, without asking; a caller that must not
// replace has to call HasBatchValue first.
void PostgresTarget::PutBatchValue(std::int64_t batch, std::int64_t tag, const StoredValue& value) {
    const bool numeric = value.type == TagValueType::Float || value.type == TagValueType::Double;
    // The text goes in as bytea's hex form, the one input that holds every byte.
    std::string hex;
    if (value.type == TagValueType::String) {
        static const char kDigits[] = "0123456789abcdef";
        // "Hi" becomes \x4869. A raw zero byte would end the C string that carries the parameter,
        // whereas its hex form 00 does not.
        hex = "\\x";
        for (const char c : value.text) {
            hex += kDigits[(static_cast<unsigned char>(c) >> 4) & 0xF];
            hex += kDigits[static_cast<unsigned char>(c) & 0xF];
        }
    }
    char number[40];
    // 17 significant digits bring a double back exactly: 0.1 goes out as 0.10000000000000001. The
    // longest such text has 24 characters, well within the buffer.
    std::snprintf(number, sizeof number, "%.17g", value.number);
    Result(*m_hSession,
           "INSERT INTO batch_values (batch, tag, number, integer, text) VALUES ($1, $2, $3, $4, $5::bytea)"
           " ON CONFLICT (batch, tag) DO UPDATE SET number = EXCLUDED.number, integer = EXCLUDED.integer,"
           " text = EXCLUDED.text",
           {Number(batch), Number(tag), numeric ? std::optional<std::string>(number) : std::nullopt,
            value.type == TagValueType::Integer ? Number(value.integer) : std::nullopt,
            value.type == TagValueType::String ? std::optional<std::string>(hex) : std::nullopt},
           "A batch value cannot be written");
}

void PostgresTarget::Commit() {
    m_hTransaction->Commit();
    // The transaction is finished and let go here, so the statistics below are made outside it, on
    // committed rows.
    m_hTransaction.reset();
    // Statistics for the planner, which would otherwise guess at the rows.
    m_hSession->Execute(m_wasEmpty ? "ANALYZE" : "ANALYZE samples", "The statistics cannot be made");
}

std::string PostgresTarget::Describe() const {
    // A null name must not reach std::string, which cannot be built from a null pointer.
    const char* name = PQdb(m_hSession->Handle());
    return "the database " + std::string(name != nullptr ? name : "?") + " on " + m_hSession->Server();
}

}  // namespace import
