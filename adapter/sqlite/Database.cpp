#include "adapter/sqlite/Database.h"

#include <sqlite3.h>

#include <filesystem>

#include "platform/Platform.h"
#include "runtime/Exception.h"

namespace historian::sqlite {

namespace {

runtime::String Text(const std::string& utf8) { return runtime::String::FromUtf8(utf8); }

// What stands at a path that is no regular file, in words for a message.
const char* KindOfNonFile(std::filesystem::file_type type) {
    switch (type) {
    case std::filesystem::file_type::directory: return "a folder";
    case std::filesystem::file_type::character: return "a character device";
    case std::filesystem::file_type::block: return "a block device";
    case std::filesystem::file_type::fifo: return "a named pipe";
    case std::filesystem::file_type::socket: return "a socket";
    default: return "no regular file";
    }
}

// Refuses a path that holds no regular file before SQLite sees it: opening a
// named pipe would block, and SQLite would call a folder or /dev/null an
// empty database.
void CheckIsFile(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(std::filesystem::u8path(path), error);
    if (status.type() == std::filesystem::file_type::regular) return;
    if (status.type() == std::filesystem::file_type::not_found || path.empty()) {
        throw runtime::FileNotFoundException(Text("The historian file '" + path + "' does not exist."));
    }
    if (error) {
        throw runtime::IOException(Text("The historian file '" + path + "' cannot be examined: " + error.message() +
                                        "."));
    }
    throw runtime::FileLoadException(Text("The historian path '" + path + "' is " + KindOfNonFile(status.type()) +
                                          ", not a historian file."));
}

// A URI for SQLite's open with parameters: every byte outside the unreserved
// characters and '/' is percent-encoded, so no name can be read as a query.
std::string FileUri(const std::string& path, const char* parameters) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = path.size() > 0 && path[0] == '/' ? "file://" : "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                           byte == '~' || byte == '/';
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 15];
        }
    }
    return uri + "?" + parameters;
}

}  // namespace

void ThrowSqliteError(sqlite3* pDatabase, const std::string& what) {
    const char* reason = pDatabase != nullptr ? sqlite3_errmsg(pDatabase) : "out of memory";
    if (pDatabase != nullptr && IsLockError(sqlite3_extended_errcode(pDatabase))) {
        throw runtime::IOException(Text("The historian file is locked by another connection or program that is "
                                        "writing to it, for longer than the busy timeout, while " + what + " (" +
                                        reason + ")."));
    }
    throw runtime::IOException(Text("Historian database error while " + what + ": " + reason));
}

bool IsLockError(int extendedCode) noexcept {
    const int primary = extendedCode & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

void Database::Closer::operator()(sqlite3* pDatabase) const noexcept {
    // Every statement is finalized before its database goes, so the plain
    // close always succeeds; close_v2 would still release the file if not.
    sqlite3_close_v2(pDatabase);
}

Database::Database(std::unique_ptr<sqlite3, Closer> hDatabase, std::string path)
    : m_hDatabase(std::move(hDatabase)), m_path(std::move(path)) {}

Database Database::Open(const std::string& path, const std::string& name, int flags) {
    sqlite3* pDatabase = nullptr;
    const int result = sqlite3_open_v2(name.c_str(), &pDatabase, flags, nullptr);
    // SQLite hands out a handle even when the open fails; it must be closed.
    std::unique_ptr<sqlite3, Closer> hDatabase(pDatabase);
    if (result != SQLITE_OK) {
        // SQLite says only that it could not open the file; the system knows
        // why (a file the user may not read).
        const std::string problem = (result & 0xff) == SQLITE_CANTOPEN ? platform::ReadProblem(path) : std::string();
        if (!problem.empty()) {
            throw runtime::IOException(Text("The historian file '" + path + "' cannot be opened: " + problem + "."));
        }
        ThrowSqliteError(hDatabase.get(), "opening the file '" + path + "'");
    }
    sqlite3_extended_result_codes(hDatabase.get(), 1);
    return Database(std::move(hDatabase), path);
}

Database Database::OpenReadOnly(const std::string& path, ReadMode mode, int busyTimeoutMilliseconds) {
    CheckIsFile(path);
    // No mutex of SQLite's own around every call on the connection: a read
    // connection belongs to one session, which the store lends to one read
    // at a time, so no two threads ever use it at once (SqliteStore).
    Database database = Open(path, FileUri(path, mode == ReadMode::Immutable ? "immutable=1" : "mode=ro"),
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    database.SetBusyTimeout(busyTimeoutMilliseconds);
    // Pages are read with read calls, not through a memory map: a map gained
    // nothing measurable on the reads, its pages count in the host's resident
    // set, and a file that another program truncates while it is mapped would
    // end the host with SIGBUS instead of an error.
    return database;
}

Database Database::OpenForWriting(const std::string& path) {
    return Open(path, path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

void Database::SetBusyTimeout(int milliseconds) const noexcept { sqlite3_busy_timeout(m_hDatabase.get(), milliseconds); }

int Database::LastErrorCode() const noexcept { return sqlite3_extended_errcode(m_hDatabase.get()); }

bool Database::InTransaction() const noexcept { return sqlite3_get_autocommit(m_hDatabase.get()) == 0; }

bool Database::HasMoved() const noexcept {
    int moved = 0;
    if (sqlite3_file_control(m_hDatabase.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) return false;
    return moved != 0;
}

Statement Database::Prepare(const char* sql) const {
    sqlite3_stmt* pStatement = nullptr;
    const int result = sqlite3_prepare_v3(m_hDatabase.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &pStatement, nullptr);
    Statement statement(m_hDatabase.get(), pStatement);
    if (result != SQLITE_OK) ThrowSqliteError(m_hDatabase.get(), std::string("preparing \"") + sql + "\"");
    return statement;
}

void Database::Execute(const char* sql) const {
    char* pMessage = nullptr;
    const int result = sqlite3_exec(m_hDatabase.get(), sql, nullptr, nullptr, &pMessage);
    if (result != SQLITE_OK) {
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

}  // namespace historian::sqlite
