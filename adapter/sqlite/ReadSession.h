// One SQLite connection to the historian with its prepared statements.  A
// session serves one thread at a time: the store lends it for one read and
// the read runs in one transaction on it, so that all its statements see the
// same snapshot of the file.
#pragma once

#include <memory>
#include <string>

#include "adapter/core/SessionPool.h"
#include "adapter/sqlite/Database.h"
#include "adapter/sqlite/OpenedFile.h"
#include "adapter/sqlite/Queries.h"

namespace historian::sqlite {

class ReadSession {
public:
    // Opens the connection's file by `path` read-only; throws as
    // Database::OpenReadOnly does.
    ReadSession(std::shared_ptr<OpenedFile> hFile, const std::string& path, ReadMode mode,
                int busyTimeoutMilliseconds);
    ReadSession(const ReadSession&) = delete;
    ReadSession& operator=(const ReadSession&) = delete;

    const Database& File() const noexcept { return *m_hDatabase; }
    Queries& Statements() noexcept { return *m_hQueries; }

    // Prepares the statements for the file's schema version, once it has been
    // checked; throws IOException when they do not fit its tables.
    void Prepare(int schemaVersion);

    // One read transaction: begun when made, ended when committed or gone.
    // It begins only while the path still names the connection's file
    // (OpenedFile::CheckBeforeRead) and throws IOException when not.
    class Snapshot {
    public:
        explicit Snapshot(ReadSession& rSession);
        ~Snapshot();
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;
        // A read-only transaction has nothing to commit; it only ends.
        void Commit() noexcept;

    private:
        ReadSession& m_rSession;
        bool m_open = true;
    };

    // A session left inside a transaction would keep its old snapshot, so it
    // does not serve another read; once the connection's file is gone, no
    // session does.
    SessionReturn HowToReturn() const noexcept {
        if (m_hFile->IsLost()) return SessionReturn::LoseAll;
        return m_clean ? SessionReturn::Keep : SessionReturn::Drop;
    }

private:
    void Begin();
    void End() noexcept;

    std::shared_ptr<OpenedFile> m_hFile;
    // Declared before the statements, so that it is closed after they are
    // finalized.
    std::unique_ptr<Database> m_hDatabase;
    std::unique_ptr<Queries> m_hQueries;
    bool m_clean = true;
};

}  // namespace historian::sqlite
