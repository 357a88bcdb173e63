/*
 * Fills a SQLite work file and renames it over the target as the last step. The constructor
 * creates the schema, opens the transaction and prepares one statement per table; the Add methods
 * bind and run these, and the row ids they return are the running counts in m_counts. A node, tag
 * or batch has to be added before the rows that name its id. m_hDatabase also tells the state:
 * while it is set the destructor discards the work file, and Commit clears it.
 */
#include "adapter/tools/generate-plant/HistorianWriter.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "adapter/sqlite/SchemaSql.h"
#include "runtime/Exception.h"

namespace plant {

namespace {

// The alternative held by the variant decides the stored type, not the tag's declared type, so
// callers must pass the alternative that fits the tag.
void Bind(historian::sqlite::Statement& rStatement, int index, const StoredValue& value) {
    if (const auto* pNumber = std::get_if<double>(&value)) {
        rStatement.BindDouble(index, *pNumber);
    } else if (const auto* pInteger = std::get_if<std::int64_t>(&value)) {
        rStatement.BindInt64(index, *pInteger);
    } else {
        rStatement.BindText(index, std::get<std::string>(value));
    }
}

}  // namespace

// Preparing compiles the SQL against the tables, so this is built only after the schema exists,
// and it must be destroyed before the database it was prepared on.
struct HistorianWriter::Statements {
    explicit Statements(const historian::sqlite::Database& database)
        : node(database.Prepare("INSERT INTO nodes (id, parent, position, name) VALUES (?1, ?2, ?3, ?4)")),
          tag(database.Prepare(
              "INSERT INTO tags (id, node, position, name, value_type, step) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")),
          sample(database.Prepare("INSERT INTO samples (tag, time, value) VALUES (?1, ?2, ?3)")),
          batch(database.Prepare(
              "INSERT INTO batches (id, node, name, begin_time, end_time) VALUES (?1, ?2, ?3, ?4, ?5)")),
          batchValue(database.Prepare("INSERT INTO batch_values (batch, tag, value) VALUES (?1, ?2, ?3)")) {}

    historian::sqlite::Statement node, tag, sample, batch, batchValue;
};

HistorianWriter::HistorianWriter(std::string path) : m_path(std::move(path)), m_workPath(m_path + ".partial") {
    std::error_code ignored;
    // A leftover work file would bring its old tables and rows into the new one. The error is
    // ignored because a missing file is fine here.
    std::filesystem::remove(std::filesystem::u8path(m_workPath), ignored);
    m_hDatabase = std::make_unique<historian::sqlite::Database>(historian::sqlite::Database::OpenForWriting(m_workPath));
    // The work file is thrown away on any failure, so it needs no journal.
    m_hDatabase->Execute("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;");
    m_hDatabase->Execute(historian::sqlite::kSchemaSql);
    // One transaction spares a commit for each row. The journal mode is set before it, since
    // SQLite does not change it inside a transaction.
    m_hDatabase->Execute("BEGIN");
    m_hStatements = std::make_unique<Statements>(*m_hDatabase);
}

HistorianWriter::~HistorianWriter() {
    if (!m_hDatabase) return;
    // The statements go before their database, and the file goes last, because Windows may refuse
    // to delete a file that is still open.
    m_hStatements.reset();
    m_hDatabase.reset();
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::u8path(m_workPath), ignored);
}

std::int64_t HistorianWriter::AddNode(std::optional<std::int64_t> parent, std::string_view name) {
    const std::int64_t id = ++m_counts.nodes;
    historian::sqlite::StatementUse use(m_hStatements->node);
    use->BindInt64(1, id);
    // Without a parent the parameter stays unbound, which SQLite stores as NULL; this needs
    // StatementUse to leave no binding from the previous row.
    if (parent) use->BindInt64(2, *parent);
    // A new key starts at 0 in the map, so the first three children of a parent get positions 0, 1
    // and 2.
    use->BindInt64(3, m_nextNodePosition[parent.value_or(0)]++);
    use->BindText(4, name);
    use->Run();
    return id;
}

std::int64_t HistorianWriter::AddTag(std::int64_t node, std::string_view name, historian::TagValueType type,
                                     bool step) {
    const std::int64_t id = ++m_counts.tags;
    historian::sqlite::StatementUse use(m_hStatements->tag);
    use->BindInt64(1, id);
    use->BindInt64(2, node);
    use->BindInt64(3, m_nextTagPosition[node]++);
    use->BindText(4, name);
    use->BindText(5, historian::TagValueTypeName(type));
    use->BindInt64(6, step ? 1 : 0);
    use->Run();
    return id;
}

void HistorianWriter::AddSample(std::int64_t tag, std::int64_t time, const StoredValue& value) {
    historian::sqlite::StatementUse use(m_hStatements->sample);
    use->BindInt64(1, tag);
    use->BindInt64(2, time);
    Bind(*use, 3, value);
    use->Run();
    ++m_counts.samples;
}

std::int64_t HistorianWriter::AddBatch(std::int64_t node, std::string_view name, std::int64_t begin,
                                       std::optional<std::int64_t> end) {
    const std::int64_t id = ++m_counts.batches;
    historian::sqlite::StatementUse use(m_hStatements->batch);
    use->BindInt64(1, id);
    use->BindInt64(2, node);
    use->BindText(3, name);
    use->BindInt64(4, begin);
    if (end) use->BindInt64(5, *end);
    use->Run();
    if (!end) ++m_counts.runningBatches;
    return id;
}

void HistorianWriter::AddBatchValue(std::int64_t batch, std::int64_t tag, const StoredValue& value) {
    historian::sqlite::StatementUse use(m_hStatements->batchValue);
    use->BindInt64(1, batch);
    use->BindInt64(2, tag);
    Bind(*use, 3, value);
    use->Run();
    ++m_counts.batchValues;
}

// Call this once, after the last Add call, because it releases the statements those calls use. If
// COMMIT throws, m_hDatabase is still set and the destructor removes the work file.
void HistorianWriter::Commit() {
    m_hStatements.reset();
    m_hDatabase->Execute("COMMIT");
    // A finished file has the usual rollback journal, so that read-only
    // openers need nothing beside it.
    m_hDatabase->Execute("PRAGMA journal_mode = DELETE");
    m_hDatabase.reset();
    // By UTF-8 paths on every platform; the rename replaces an older file.
    std::error_code error;
    std::filesystem::rename(std::filesystem::u8path(m_workPath), std::filesystem::u8path(m_path), error);
    if (error) {
        // The destructor no longer cleans up, as m_hDatabase is already empty, so the work file is
        // removed here. The exception text does not use the overwritten error.
        std::filesystem::remove(std::filesystem::u8path(m_workPath), error);
        throw runtime::IOException(runtime::String::FromUtf8("Cannot move the new historian file to '" + m_path + "'."));
    }
}

}  // namespace plant
