/*
 * Opens a historian file in three steps, each relying on the one before: open it read-only, check
 * its schema, then build the queries on it. The finished store owns both the database and the
 * queries. It counts as closed when the queries are gone, and from then on Use and UseDatabase
 * throw.
 */
#include "adapter/HistorianStore.h"

#include "runtime/Exception.h"
#include "adapter/SchemaSql.h"

namespace historian {

namespace {

runtime::String Text(const std::string& utf8) { return runtime::String::FromUtf8(utf8); }

// Refuses anything but a historian of this module's schema version.  SQLite
// reads nothing when it opens a file, so a file that is not a database at all
// shows here first.
void CheckSchema(const Database& database) {
    std::int64_t applicationId = 0;
    std::int64_t version = 0;
    try {
        applicationId = database.QueryInteger("PRAGMA application_id");
        version = database.QueryInteger("PRAGMA user_version");
    } catch (const runtime::Exception& e) {
        // A failed read becomes a load failure that names the file, with the database's own reason
        // in brackets.
        throw runtime::FileLoadException(Text("The file '" + database.Path() + "' is not a historian database (" +
                                              e.what() + ")."));
    }
    // The id is checked before the version because any SQLite application may use user_version for
    // its own numbering; the number means something only once the id matches.
    if (applicationId != kApplicationId) {
        throw runtime::FileLoadException(Text("The file '" + database.Path() +
                                              "' is not a historian database: it has no historian schema."));
    }
    // Only the exact version passes; older and newer files are both refused.
    if (version != kSchemaVersion) {
        throw runtime::FileLoadException(Text("The historian file '" + database.Path() + "' has schema version " +
                                              std::to_string(version) + ", but this module reads version " +
                                              std::to_string(kSchemaVersion) + "."));
    }
}

}  // namespace

std::shared_ptr<HistorianStore> HistorianStore::Open(const std::string& path) {
    // The database lives on the heap so that it keeps its address when its ownership moves into
    // the store below, after the queries were built on it. A missing file's exception passes
    // through unchanged.
    auto hDatabase = std::make_unique<Database>(Database::OpenReadOnly(path));
    CheckSchema(*hDatabase);
    std::unique_ptr<Queries> hQueries;
    try {
        hQueries = std::make_unique<Queries>(*hDatabase);
    } catch (const runtime::IOException& e) {
        // A file can carry the right id and version and still not fit the queries; that too is
        // reported as a load failure.
        throw runtime::FileLoadException(Text("The historian file '" + path + "' does not match schema version " +
                                              std::to_string(kSchemaVersion) + ": " + e.what()));
    }
    return std::make_shared<HistorianStore>(std::move(hDatabase), std::move(hQueries));
}

HistorianStore::HistorianStore(std::unique_ptr<Database> hDatabase, std::unique_ptr<Queries> hQueries) noexcept
    : m_hDatabase(std::move(hDatabase)), m_hQueries(std::move(hQueries)) {}

void HistorianStore::ThrowIfClosed() const {
    if (m_hQueries == nullptr) {
        throw runtime::ObjectDisposedException(
            runtime::String(u"Cannot access a disposed object. Object name: 'OrvidAccess.Adapter.Connection'."));
    }
}

// The reference is good only until Close destroys the queries.
Queries& HistorianStore::Use() {
    ThrowIfClosed();
    return *m_hQueries;
}

const Database& HistorianStore::UseDatabase() {
    ThrowIfClosed();
    return *m_hDatabase;
}

void HistorianStore::Close() noexcept {
    // The queries go before the database they were built on, since their statements must be
    // finalized before the handle closes. A second Close finds nothing left and does no harm.
    m_hQueries.reset();
    m_hDatabase.reset();
    m_hLog.reset();
}

}  // namespace historian
