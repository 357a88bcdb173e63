// One SQLite connection to the historian with its prepared statements.  A
// session serves one thread at a time: the store lends it for one read and
// the read runs in one transaction on it, so that all its statements see the
// same snapshot of the file.
#pragma once

#include <memory>
#include <string>

#include "adapter/sqlite/Database.h"
#include "adapter/sqlite/Queries.h"

namespace historian::sqlite {

class ReadSession {
public:
    // Opens the file read-only; throws as Database::OpenReadOnly does.
    ReadSession(const std::string& path, ReadMode mode, int busyTimeoutMilliseconds);
    ReadSession(const ReadSession&) = delete;
    ReadSession& operator=(const ReadSession&) = delete;

    const Database& File() const noexcept { return *m_hDatabase; }
    Queries& Statements() noexcept { return *m_hQueries; }

    // Prepares the statements for the file's schema version, once it has been
    // checked; throws IOException when they do not fit its tables.
    void Prepare(int schemaVersion);
    // Starts and ends the read transaction.  End never throws: it reports
    // whether the session is clean again and can serve another read.
    void Begin();
    bool End() noexcept;

private:
    // Declared before the statements, so that it is closed after they are
    // finalized.
    std::unique_ptr<Database> m_hDatabase;
    std::unique_ptr<Queries> m_hQueries;
};

}  // namespace historian::sqlite
