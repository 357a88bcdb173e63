/*
 * Writes an import into a SQLite file through one transaction and a set of prepared statements.
 * The constructor either creates a work file with the schema or opens the existing file and checks
 * its identity. Begin takes the lock, loads the nodes, tags and batches already stored and
 * prepares the statements, so it must come before the calls that write rows; BeginSamples picks
 * the statement AddSample uses. Commit ends the transaction and moves a new file into place. An
 * object destroyed without it rolls back an existing file and deletes the work file.
 */
#include "adapter/tools/import/SqliteTarget.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "adapter/sqlite/SchemaSql.h"
#include "adapter/sqlite/Statement.h"
#include "runtime/Exception.h"

namespace import {

namespace {

using historian::TagValueType;
using historian::sqlite::Statement;
using historian::sqlite::StatementUse;

// Paths are kept as UTF-8 strings. On Windows a path built from a plain narrow string would be
// read in the ANSI code page, so names outside it would go wrong.
std::filesystem::path PathOf(const std::string& utf8) { return std::filesystem::u8path(utf8); }

// Reads the field that value.type says is in use. Float and Double share number, because SQLite
// has a single 8-byte real type.
void Bind(Statement& rStatement, int index, const StoredValue& value) {
    switch (value.type) {
    case TagValueType::Float:
    case TagValueType::Double: rStatement.BindDouble(index, value.number); break;
    case TagValueType::Integer: rStatement.BindInt64(index, value.integer); break;
    case TagValueType::String: rStatement.BindText(index, value.text); break;
    }
}

// The oldest file version written to: version 1 takes the same rows.
constexpr std::int64_t kOldestVersion = 1;

}  // namespace

// Prepared once and run again for every row, which spares parsing the SQL each time. Preparing
// needs the tables to exist, so this is made only after the schema is in place, and it must be
// gone before the connection closes.
struct SqliteTarget::Statements {
    explicit Statements(const historian::sqlite::Database& database)
        : node(database.Prepare("INSERT INTO nodes (id, parent, position, name) VALUES (?1, ?2, ?3, ?4)")),
          tag(database.Prepare(
              "INSERT INTO tags (id, node, position, name, value_type, step) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")),
          sample(database.Prepare("INSERT INTO samples (tag, time, value) VALUES (?1, ?2, ?3)")),
          replaceSample(database.Prepare("INSERT OR REPLACE INTO samples (tag, time, value) VALUES (?1, ?2, ?3)")),
          batch(database.Prepare(
              "INSERT INTO batches (id, node, name, begin_time, end_time) VALUES (?1, ?2, ?3, ?4, ?5)")),
          batchEnd(database.Prepare("UPDATE batches SET end_time = ?2 WHERE id = ?1")),
          hasBatchValue(database.Prepare("SELECT 1 FROM batch_values WHERE batch = ?1 AND tag = ?2")),
          batchValue(database.Prepare("INSERT OR REPLACE INTO batch_values (batch, tag, value) VALUES (?1, ?2, ?3)")) {}

    Statement node, tag, sample, replaceSample, batch, batchEnd, hasBatchValue, batchValue;
};

SqliteTarget::SqliteTarget(std::string path) : m_path(std::move(path)) {
    std::error_code error;
    const bool exists = std::filesystem::exists(PathOf(m_path), error);
    if (!exists) {
        // A new file is written beside its place, without a journal (it is
        // thrown away on failure), and moved there whole.
        m_workPath = m_path + ".partial";
        // A work file left by an interrupted run would already hold tables and rows, and the
        // schema has to go into an empty file.
        std::filesystem::remove(PathOf(m_workPath), error);
        m_hDatabase = std::make_unique<historian::sqlite::Database>(
            historian::sqlite::Database::OpenForWriting(m_workPath));
        m_hDatabase->Execute("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;");
        m_hDatabase->Execute(historian::sqlite::kSchemaSql);
        return;
    }
    if (!std::filesystem::is_regular_file(PathOf(m_path), error)) {
        throw runtime::FileLoadException(runtime::String::FromUtf8("'" + m_path + "' is not a file."));
    }
    // An existing file is written in place and keeps its own journal mode, so the transaction can
    // be rolled back. m_workPath stays empty, which is how Commit and the destructor tell the two
    // cases apart.
    m_hDatabase =
        std::make_unique<historian::sqlite::Database>(historian::sqlite::Database::OpenForWriting(m_path));
    // Set before the first query, since the checks below can meet another connection's lock just
    // as BEGIN IMMEDIATE can.
    m_hDatabase->SetBusyTimeout(kBusyTimeoutMilliseconds);
    const std::int64_t id = m_hDatabase->QueryInteger("PRAGMA application_id");
    const std::int64_t version = m_hDatabase->QueryInteger("PRAGMA user_version");
    // Checked before anything is written. A SQLite file of another program that never set these
    // values reads as id 0 and version 0, and is refused; so is a schema newer than this code
    // knows.
    if (id != historian::sqlite::kApplicationId || version < kOldestVersion ||
        version > historian::sqlite::kSchemaVersion) {
        throw runtime::FileLoadException(runtime::String::FromUtf8(
            "'" + m_path + "' is not a historian file of schema version " + std::to_string(kOldestVersion) + " to " +
            std::to_string(historian::sqlite::kSchemaVersion) + " (application id " + std::to_string(id) +
            ", version " + std::to_string(version) + ")."));
    }
}

SqliteTarget::~SqliteTarget() {
    // Closing with the transaction open rolls it back.
    m_hStatements.reset();
    // The file has to be closed before it is removed, as Windows does not delete a file that
    // SQLite holds open.
    m_hDatabase.reset();
    if (!m_workPath.empty() && !m_committed) {
        std::error_code ignored;
        std::filesystem::remove(PathOf(m_workPath), ignored);
    }
}

// The months go unused: the rows go into one samples table, with no partitions to prepare.
StoredTree SqliteTarget::Begin(const std::vector<std::int64_t>&) {
    // IMMEDIATE takes the write lock now, so no other writer changes the
    // tree between this read and the commit.
    m_hDatabase->Execute("BEGIN IMMEDIATE");
    StoredTree tree;
    {
        Statement rows = m_hDatabase->Prepare("SELECT id, parent, position, name FROM nodes ORDER BY id");
        StatementUse use(rows);
        while (use->Step()) {
            StoredNode node{use->ColumnInt64(0), std::nullopt, use->ColumnInt64(2), std::string(use->ColumnText(3))};
            // A root node has NULL as its parent. Reading that column as an integer would give 0,
            // which would look like a real id.
            if (use->KindOf(1) != historian::sqlite::ColumnKind::Null) node.parent = use->ColumnInt64(1);
            tree.nodes.push_back(std::move(node));
        }
    }
    {
        Statement rows = m_hDatabase->Prepare("SELECT id, node, position, name, value_type, step FROM tags ORDER BY id");
        StatementUse use(rows);
        while (use->Step()) {
            tree.tags.push_back(StoredTag{use->ColumnInt64(0), use->ColumnInt64(1), use->ColumnInt64(2),
                                          std::string(use->ColumnText(3)),
                                          historian::ParseTagValueType(use->ColumnText(4)), use->ColumnInt64(5) != 0});
        }
    }
    {
        // SQLite can hold a value of another type in a column, and a begin that is no integer
        // cannot go into StoredBatch, so such rows are left out. An end that is no integer is read
        // as no end.
        Statement rows = m_hDatabase->Prepare(
            "SELECT id, node, name, begin_time, end_time FROM batches WHERE typeof(begin_time) = 'integer' ORDER BY id");
        StatementUse use(rows);
        while (use->Step()) {
            StoredBatch batch{use->ColumnInt64(0), use->ColumnInt64(1), std::string(use->ColumnText(2)),
                              use->ColumnInt64(3), std::nullopt};
            if (use->KindOf(4) == historian::sqlite::ColumnKind::Integer) batch.end = use->ColumnInt64(4);
            tree.batches.push_back(std::move(batch));
        }
    }
    m_hStatements = std::make_unique<Statements>(*m_hDatabase);
    return tree;
}

void SqliteTarget::AddNode(const StoredNode& node) {
    StatementUse use(m_hStatements->node);
    use->BindInt64(1, node.id);
    // A parameter that is not bound is NULL in SQLite, which marks a root. This relies on
    // StatementUse keeping no binding from the row before; the optional ends in AddBatch and
    // SetBatchEnd do the same.
    if (node.parent) use->BindInt64(2, *node.parent);
    use->BindInt64(3, node.position);
    use->BindText(4, node.name);
    use->Run();
}

void SqliteTarget::AddTag(const StoredTag& tag) {
    StatementUse use(m_hStatements->tag);
    use->BindInt64(1, tag.id);
    use->BindInt64(2, tag.node);
    use->BindInt64(3, tag.position);
    use->BindText(4, tag.name);
    use->BindText(5, historian::TagValueTypeName(tag.type));
    use->BindInt64(6, tag.step ? 1 : 0);
    use->Run();
}

// The choice holds for the AddSample calls that follow. Until it is made, a sample whose key is
// taken is refused.
void SqliteTarget::BeginSamples(bool replace) { m_replace = replace; }

// Returns false when the row's primary key is already taken, whether by a stored sample or by one
// added earlier in this import. The transaction stays open, so the caller decides what happens
// next. In replace mode the new row takes the old one's place.
bool SqliteTarget::AddSample(std::int64_t tag, std::int64_t time, const StoredValue& value) {
    StatementUse use(m_replace ? m_hStatements->replaceSample : m_hStatements->sample);
    use->BindInt64(1, tag);
    use->BindInt64(2, time);
    Bind(*use, 3, value);
    try {
        use->Run();
    } catch (const runtime::IOException&) {
        // Only the extended error code tells a taken key from other constraint failures, such as a
        // missing value. Those, and faults such as a full disk, are passed on.
        if (m_hDatabase->LastErrorCode() == SQLITE_CONSTRAINT_PRIMARYKEY) return false;
        throw;
    }
    return true;
}

// Nothing is left to report, because AddSample has already answered for each row as it was
// written.
std::optional<std::size_t> SqliteTarget::EndSamples() { return std::nullopt; }

void SqliteTarget::AddBatch(const StoredBatch& batch) {
    StatementUse use(m_hStatements->batch);
    use->BindInt64(1, batch.id);
    use->BindInt64(2, batch.node);
    use->BindText(3, batch.name);
    use->BindInt64(4, batch.begin);
    if (batch.end) use->BindInt64(5, *batch.end);
    use->Run();
}

// Without an end the column is set to NULL, so a batch that had ended counts as running again. An
// id that no row has changes nothing.
void SqliteTarget::SetBatchEnd(std::int64_t batch, std::optional<std::int64_t> end) {
    StatementUse use(m_hStatements->batchEnd);
    use->BindInt64(1, batch);
    if (end) use->BindInt64(2, *end);
    use->Run();
}

bool SqliteTarget::HasBatchValue(std::int64_t batch, std::int64_t tag) {
    StatementUse use(m_hStatements->hasBatchValue);
    use->BindInt64(1, batch);
    use->BindInt64(2, tag);
    return use->Step();
}

// Overwrites a stored value whatever BeginSamples was told; a caller that must not do so asks
// HasBatchValue first.
void SqliteTarget::PutBatchValue(std::int64_t batch, std::int64_t tag, const StoredValue& value) {
    StatementUse use(m_hStatements->batchValue);
    use->BindInt64(1, batch);
    use->BindInt64(2, tag);
    Bind(*use, 3, value);
    use->Run();
}

void SqliteTarget::Commit() {
    m_hStatements.reset();
    m_hDatabase->Execute("COMMIT");
    if (m_workPath.empty()) {
        m_committed = true;
        return;
    }
    // A finished file has the usual rollback journal, so that read-only
    // openers need nothing beside it.
    m_hDatabase->Execute("PRAGMA journal_mode = DELETE");
    // Closed before the rename, since Windows does not move an open database file.
    m_hDatabase.reset();
    std::error_code error;
    std::filesystem::rename(PathOf(m_workPath), PathOf(m_path), error);
    // m_committed is still false here, so the destructor deletes the work file.
    if (error) throw runtime::IOException(runtime::String::FromUtf8("Cannot move the new historian file to '" + m_path + "'."));
    m_committed = true;
}

std::string SqliteTarget::Describe() const { return m_path; }

}  // namespace import
