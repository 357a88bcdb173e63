// One SQLite database file, closed when the object goes.
#pragma once

#include <memory>
#include <string>

#include "adapter/Statement.h"

struct sqlite3;

namespace historian {

class Database {
public:
    // Opens an existing file for reading only; nothing is ever written to it,
    // not even a journal.  Throws FileNotFoundException when there is no such
    // file and IOException when SQLite cannot open it.
    static Database OpenReadOnly(const std::string& path);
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

    const std::string& Path() const noexcept { return m_path; }

private:
    struct Closer {
        void operator()(sqlite3* pDatabase) const noexcept;
    };
    Database(std::unique_ptr<sqlite3, Closer> hDatabase, std::string path);
    static Database Open(const std::string& path, int flags);

    std::unique_ptr<sqlite3, Closer> m_hDatabase;
    std::string m_path;
};

// Throws IOException naming the operation and SQLite's reason.
[[noreturn]] void ThrowSqliteError(sqlite3* pDatabase, const std::string& what);

}  // namespace historian
