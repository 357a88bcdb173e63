// One SQLite database file, closed when the object goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "adapter/sqlite/Statement.h"

struct sqlite3;

namespace historian::sqlite {

// How a historian file is opened for reading.  Immutable is for a file that
// nothing can change while it is read (a read-only folder without a
// write-ahead log): SQLite then takes no locks and needs no files beside it.
enum class ReadMode { Shared, Immutable };

class Database {
public:
    // Opens an existing file for reading only; nothing is ever written to it,
    // not even a journal.  Throws FileNotFoundException when there is no such
    // path, FileLoadException when the path is a folder or a device rather than
    // a file, and IOException when SQLite cannot open it, with the system's
    // reason when the file may not be read ("Permission denied").  A reader waits up
    // to `busyTimeoutMilliseconds` for a lock that a writer holds.
    static Database OpenReadOnly(const std::string& path, ReadMode mode, int busyTimeoutMilliseconds);
    // Creates a new file, or opens an existing one, for reading and writing.
    static Database OpenForWriting(const std::string& path);

    Database(Database&&) noexcept = default;
    Database& operator=(Database&&) noexcept = default;
    ~Database() = default;

    // Compiles one statement; throws IOException with SQLite's reason.
    Statement Prepare(const char* sql) const;
    // Runs statements that return no rows (schema, pragmas, transactions).
    void Execute(const char* sql) const;
    // The single integer that a query such as "PRAGMA user_version" returns.
    std::int64_t QueryInteger(const char* sql) const;
    // How long a statement waits for another program's lock before it fails
    // with "database is locked"; 0 fails at once.
    void SetBusyTimeout(int milliseconds) const noexcept;
    // SQLite's extended result code of the last failed call.
    int LastErrorCode() const noexcept;
    // Whether a transaction is open (BEGIN without COMMIT).
    bool InTransaction() const noexcept;
    // Whether the path the file was opened by names another file now, or
    // none.  SQLite can tell on POSIX only; on Windows an open file cannot
    // be renamed over or deleted, and the answer is always false.
    bool HasMoved() const noexcept;

    const std::string& Path() const noexcept { return m_path; }
    // SQLite's own connection, for the calls this class does not wrap.
    sqlite3* Handle() const noexcept { return m_hDatabase.get(); }

private:
    struct Closer {
        void operator()(sqlite3* pDatabase) const noexcept;
    };
    Database(std::unique_ptr<sqlite3, Closer> hDatabase, std::string path);
    static Database Open(const std::string& path, const std::string& name, int flags);

    std::unique_ptr<sqlite3, Closer> m_hDatabase;
    std::string m_path;
};

// Throws IOException naming the operation and SQLite's reason.
[[noreturn]] void ThrowSqliteError(sqlite3* pDatabase, const std::string& what);

// Whether an extended result code says that another program holds a lock.
bool IsLockError(int extendedCode) noexcept;

}  // namespace historian::sqlite
