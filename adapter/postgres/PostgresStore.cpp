#include "adapter/postgres/PostgresStore.h"

#include <libpq-fe.h>

#include "runtime/Exception.h"
#include "adapter/FailureLog.h"
#include "adapter/SecretMask.h"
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
    : m_conninfo(std::move(conninfo)), m_server(hFirst->Server()), m_hLog(std::move(hLog)) {
    m_idle.push_back(std::move(hFirst));
    m_open = 1;
    m_opened = 1;
}

void PostgresStore::ThrowIfClosed() const {
    if (m_closed) {
        throw runtime::ObjectDisposedException(
            runtime::String(u"Cannot access a disposed object. Object name: 'OrvidAccess.Adapter.Connection'."));
    }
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
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_opened;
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
    std::unique_lock<std::mutex> lock(m_mutex);
    m_givenBack.wait(lock, [this] { return m_closed || m_lost || !m_idle.empty() || m_open < kMaxSessions; });
    ThrowIfClosed();
    if (m_lost) ThrowLost();
    if (!m_idle.empty()) {
        std::unique_ptr<PostgresSession> hSession = std::move(m_idle.back());
        m_idle.pop_back();
        return hSession;
    }
    ++m_open;
    ++m_opened;
    lock.unlock();
    // Connected outside the lock: other reads go on meanwhile.
    try {
        return OpenAnother();
    } catch (...) {
        lock.lock();
        --m_open;
        m_givenBack.notify_one();
        throw;
    }
}

void PostgresStore::GiveBack(std::unique_ptr<PostgresSession> hSession) noexcept {
    const bool lost = hSession->IsLost();
    // A session still inside a transaction would keep an old snapshot.
    const bool clean = hSession->IsIdle();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (lost) {
        // The idle sessions reached the same server; they are ended with it.
        m_lost = true;
        m_open -= m_idle.size();
        std::vector<std::unique_ptr<PostgresSession>> idle = std::move(m_idle);
        m_idle.clear();
        --m_open;
        m_givenBack.notify_all();
        lock.unlock();
        return;
    }
    if (!clean || m_closed) {
        --m_open;
        lock.unlock();
        hSession.reset();
    } else {
        m_idle.push_back(std::move(hSession));
    }
    m_givenBack.notify_one();
}

void PostgresStore::Read(const char16_t* source, const std::function<void(PostgresSession&)>& read) {
    Logged(FailureLog(), source, [&] {
        std::unique_ptr<PostgresSession> hSession = Lend();
        try {
            PostgresSnapshot snapshot(*hSession);
            read(snapshot.Session());
            snapshot.Commit();
        } catch (...) {
            GiveBack(std::move(hSession));
            throw;
        }
        GiveBack(std::move(hSession));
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
    std::vector<std::unique_ptr<PostgresSession>> idle;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_open -= m_idle.size();
        idle = std::move(m_idle);
        m_idle.clear();
        m_givenBack.notify_all();
    }
    std::atomic_store(&m_hLog, std::shared_ptr<LogWriter>());
}

}  // namespace historian::postgres
