/*
 * Owns one SQLite handle and turns SQLite's result codes into runtime exceptions. Both public ways
 * to open a file go through the private Open, which puts the handle under its owner before it
 * looks at the result. Statements made by Prepare use that handle without owning it, so they must
 * be gone before the Database is.
 */
#include "adapter/Database.h"

#include <sqlite3.h>

#include "platform/Platform.h"
#include "runtime/Exception.h"

namespace historian {

namespace {

runtime::String Text(const std::string& utf8) { return runtime::String::FromUtf8(utf8); }

}  // namespace

void ThrowSqliteError(sqlite3* pDatabase, const std::string& what) {
    // The handle is null when SQLite could not even allocate it. The message belongs to the handle
    // and describes its latest failure, so it is copied into the exception before anything else
    // uses or closes the handle.
    const char* reason = pDatabase != nullptr ? sqlite3_errmsg(pDatabase) : "out of memory";
    throw runtime::IOException(Text("Historian database error while " + what + ": " + reason));
}

void Database::Closer::operator()(sqlite3* pDatabase) const noexcept {
    // Every statement is finalized before its database goes, so the plain
    // close always succeeds; close_v2 would still release the file if not.
    sqlite3_close_v2(pDatabase);
}

Database::Database(std::unique_ptr<sqlite3, Closer> hDatabase, std::string path)
    : m_hDatabase(std::move(hDatabase)), m_path(std::move(path)) {}

Database Database::Open(const std::string& path, int flags) {
    sqlite3* pDatabase = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &pDatabase, flags, nullptr);
    // SQLite hands out a handle even when the open fails; it must be closed.
    std::unique_ptr<sqlite3, Closer> hDatabase(pDatabase);
    if (result != SQLITE_OK) {
        ThrowSqliteError(hDatabase.get(), "opening the file '" + path + "'");
    }
    sqlite3_extended_result_codes(hDatabase.get(), 1);
    return Database(std::move(hDatabase), path);
}

Database Database::OpenReadOnly(const std::string& path) {
    // Tested first so that a missing file gets an exception of its own; SQLite would report it
    // only as a file it cannot open.
    if (!platform::FileExists(path)) {
        throw runtime::FileNotFoundException(Text("The historian file '" + path + "' does not exist."));
    }
    return Open(path, SQLITE_OPEN_READONLY);
}

Database Database::OpenForWriting(const std::string& path) {
    return Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

Statement Database::Prepare(const char* sql) const {
    sqlite3_stmt* pStatement = nullptr;
    // The length -1 reads the text up to its terminating zero. Only the first statement of the
    // text is compiled, since no pointer to the rest is asked for.
    const int result = sqlite3_prepare_v3(m_hDatabase.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &pStatement, nullptr);
    Statement statement(m_hDatabase.get(), pStatement);
    if (result != SQLITE_OK) ThrowSqliteError(m_hDatabase.get(), std::string("preparing \"") + sql + "\"");
    return statement;
}

void Database::Execute(const char* sql) const {
    char* pMessage = nullptr;
    // Execution stops at the first statement that fails; earlier ones keep their effect unless the
    // script's own transaction undoes them.
    const int result = sqlite3_exec(m_hDatabase.get(), sql, nullptr, nullptr, &pMessage);
    if (result != SQLITE_OK) {
        // The text is copied before the buffer is freed, and the general text for the code stands
        // in when SQLite gave no message.
        const std::string reason = pMessage != nullptr ? pMessage : sqlite3_errstr(result);
        sqlite3_free(pMessage);
        throw runtime::IOException(Text("Historian database error while running a script: " + reason));
    }
}

std::int64_t Database::QueryInteger(const char* sql) const {
    Statement statement = Prepare(sql);
    if (!statement.Step()) {
        throw runtime::IOException(Text(std::string("Historian database error: \"") + sql + "\" returned no row."));
    }
    return statement.ColumnInt64(0);
}

}  // namespace historian
