/*
 * Brackets a read in one SQLite transaction and records whether the connection got out of it,
 * which decides if the session can be kept.
 */
#include "adapter/sqlite/ReadSession.h"

namespace historian::sqlite {

ReadSession::ReadSession(std::shared_ptr<OpenedFile> hFile, const std::string& path, ReadMode mode,
                         int busyTimeoutMilliseconds)
    : m_hFile(std::move(hFile)),
      m_hDatabase(std::make_unique<Database>(Database::OpenReadOnly(path, mode, busyTimeoutMilliseconds))) {}

// Must run before the first Snapshot, since Begin dereferences m_hQueries, null until then.
void ReadSession::Prepare(int schemaVersion) { m_hQueries = std::make_unique<Queries>(*m_hDatabase, schemaVersion); }

void ReadSession::Begin() {
    StatementUse use(m_hQueries->begin);
    use->Run();
}

void ReadSession::End() noexcept {
    try {
        StatementUse use(m_hQueries->commit);
        use->Run();
    } catch (...) {
    }
    // A read-only transaction commits unless a statement is still running.
    m_clean = !m_hDatabase->InTransaction();
}

ReadSession::Snapshot::Snapshot(ReadSession& rSession) : m_rSession(rSession) {
    m_rSession.m_hFile->CheckBeforeRead();
    try {
        m_rSession.Begin();
    } catch (...) {
        // No destructor runs when a constructor throws, so End must update m_clean here.
        m_rSession.End();
        throw;
    }
}

ReadSession::Snapshot::~Snapshot() {
    if (m_open) m_rSession.End();
}

void ReadSession::Snapshot::Commit() noexcept {
    // Keeps the destructor from running COMMIT a second time.
    m_open = false;
    m_rSession.End();
}

}  // namespace historian::sqlite
