#include "adapter/postgres/PostgresStore.h"

#include <libpq-fe.h>

#include "runtime/Exception.h"
#include "adapter/FailureLog.h"
#include "adapter/SecretMask.h"

namespace historian::postgres {

PostgresStore::PostgresStore(std::unique_ptr<PostgresSession> hSession, std::unique_ptr<LogWriter> hLog) noexcept
    : m_hSession(std::move(hSession)), m_hLog(std::move(hLog)) {}

void PostgresStore::ThrowIfClosed() const {
    if (m_hSession == nullptr) {
        throw runtime::ObjectDisposedException(
            runtime::String(u"Cannot access a disposed object. Object name: 'OrvidAccess.Adapter.Connection'."));
    }
}

std::string PostgresStore::Describe() const {
    ThrowIfClosed();
    const char* database = PQdb(m_hSession->Handle());
    return "database '" + std::string(database != nullptr ? database : "?") + "' on " + m_hSession->Server() +
           (m_hSession->IsStandby() ? " (a standby)" : " (a primary)");
}

std::shared_ptr<LogWriter> PostgresStore::FailureLog() const noexcept { return std::atomic_load(&m_hLog); }

void PostgresStore::Read(const char16_t* source, const std::function<void(PostgresSession&)>& read) {
    Logged(FailureLog(), source, [&] {
        ThrowIfClosed();
        PostgresSnapshot snapshot(*m_hSession);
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
    m_hSession.reset();
    std::atomic_store(&m_hLog, std::shared_ptr<LogWriter>());
}

}  // namespace historian::postgres
