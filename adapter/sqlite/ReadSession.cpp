#include "adapter/sqlite/ReadSession.h"

namespace historian::sqlite {

ReadSession::ReadSession(const std::string& path, ReadMode mode, int busyTimeoutMilliseconds)
    : m_hDatabase(std::make_unique<Database>(Database::OpenReadOnly(path, mode, busyTimeoutMilliseconds))) {}

void ReadSession::Prepare(int schemaVersion) { m_hQueries = std::make_unique<Queries>(*m_hDatabase, schemaVersion); }

void ReadSession::Begin() {
    StatementUse use(m_hQueries->begin);
    use->Run();
}

bool ReadSession::End() noexcept {
    try {
        StatementUse use(m_hQueries->commit);
        use->Run();
    } catch (...) {
    }
    // A read-only transaction commits unless a statement is still running;
    // a session left in a transaction would keep its old snapshot, so it is
    // not used again.
    return !m_hDatabase->InTransaction();
}

}  // namespace historian::sqlite
