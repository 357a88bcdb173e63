#include "adapter/postgres/PostgresStore.h"

#include <libpq-fe.h>

#include "runtime/Exception.h"
#include "adapter/core/FailureLog.h"
#include "adapter/core/SecretMask.h"
#include "adapter/postgres/PostgresQueries.h"
#include "adapter/postgres/PostgresSchema.h"

namespace historian::postgres {

std::unique_ptr<PostgresSession> PostgresStore::OpenSession(const std::string& conninfo) {
    std::unique_ptr<PostgresSession> hSession = PostgresSession::Connect(conninfo);
    CheckSchema(*hSession);
    // The reads are index scans whose cost the planner overestimates for
    // many tags at once (a nested loop over the tag array), which starts the
    // JIT compiler: a fifth of a second per read, for no gain on plans like
    // these.  The COPY reads take their times as text, which reads back as
    // the same instant in ISO style only: other styles may name the zone by
    // an abbreviation that means another one.
    hSession->Execute("SET jit = off; SET DateStyle = ISO");
    for (const StatementText* pStatement : kAllStatements) {
        hSession->Prepare(pStatement->name, pStatement->sql, pStatement->parameterCount, pStatement->parameterTypes);
    }
    return hSession;
}

PostgresStore::PostgresStore(std::string conninfo, std::unique_ptr<PostgresSession> hFirst,
                             std::unique_ptr<LogWriter> hLog)
    : m_conninfo(std::move(conninfo)),
      m_server(hFirst->Server()),
      m_pool(kMaxSessions, std::move(hFirst)),
      m_hLog(std::move(hLog)) {}

void PostgresStore::ThrowIfClosed() const {
    if (m_pool.IsClosed()) ThrowDisposed();
}

void PostgresStore::ThrowLost() const {
    throw runtime::IOException(runtime::String::FromUtf8(
        MaskSecrets("The connection to the PostgreSQL server " + m_server + " was lost. Open the connection again.")));
}

std::string PostgresStore::Describe() {
    std::string description;
    Read(u"PostgresConnection::Describe", [&](PostgresSession& rSession) {
        const char* database = PQdb(rSession.Handle());
        description = "database '" + std::string(database != nullptr ? database : "?") + "' on " + rSession.Server() +
                      (rSession.IsStandby() ? " (a standby)" : " (a primary)");
    });
    return description;
}

std::size_t PostgresStore::SessionsOpened() const {
    return m_pool.Opened();
}

std::shared_ptr<LogWriter> PostgresStore::FailureLog() const noexcept { return std::atomic_load(&m_hLog); }

std::unique_ptr<PostgresSession> PostgresStore::OpenAnother() const {
    std::unique_ptr<PostgresSession> hSession = OpenSession(m_conninfo);
    // With several hosts, libpq may have passed over the connection's server
    // because it has gone away.
    if (hSession->Server() != m_server) ThrowLost();
    return hSession;
}

std::unique_ptr<PostgresSession> PostgresStore::Lend() {
    Pool::Refusal refusal = Pool::Refusal::None;
    std::unique_ptr<PostgresSession> hSession = m_pool.Lend([this] { return OpenAnother(); }, refusal);
    if (refusal == Pool::Refusal::Closed) ThrowIfClosed();
    if (refusal == Pool::Refusal::Lost) ThrowLost();
    return hSession;
}

void PostgresStore::GiveBack(std::unique_ptr<PostgresSession> hSession) noexcept {
    // The idle sessions reached the same server as a lost one; they end with
    // it.  A session still inside a transaction would keep an old snapshot.
    const Pool::Return how = hSession->IsLost()   ? Pool::Return::LoseAll
                             : hSession->IsIdle() ? Pool::Return::Keep
                                                  : Pool::Return::Drop;
    m_pool.GiveBack(std::move(hSession), how);
}

void PostgresStore::Read(const char16_t* source, const std::function<void(PostgresSession&)>& read) {
    // The session goes back however the read ends, after its snapshot has
    // ended (rolled back unless committed).
    struct Lease {
        PostgresStore& rStore;
        std::unique_ptr<PostgresSession> hSession;
        ~Lease() { rStore.GiveBack(std::move(hSession)); }
    };
    Logged(*this, source, [&] {
        const Lease lease{*this, Lend()};
        PostgresSnapshot snapshot(*lease.hSession);
        read(snapshot.Session());
        snapshot.Commit();
    });
}

void PostgresStore::Log(const runtime::String& source, const runtime::String& message, orvid::LogLevel level) {
    ThrowIfClosed();
    // One line is written at once, so lines from several threads never mix.
    if (const std::shared_ptr<LogWriter> hLog = FailureLog()) {
        hLog->Write(source, runtime::String::FromUtf8(MaskSecrets(message.ToUtf8())), level);
    }
}

void PostgresStore::Close() noexcept {
    m_pool.Close();
    std::atomic_store(&m_hLog, std::shared_ptr<LogWriter>());
}

}  // namespace historian::postgres
