// The session and the log of one server connection, shared by the
// connection and every node and tag it hands out, so that each of them
// refuses to work once the connection is disposed.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "adapter/LogWriter.h"
#include "adapter/StoreGuard.h"
#include "adapter/postgres/PostgresSession.h"

namespace historian::postgres {

class PostgresStore final : public StoreGuard {
public:
    PostgresStore(std::unique_ptr<PostgresSession> hSession, std::unique_ptr<LogWriter> hLog) noexcept;

    // Runs `read` in one read-only REPEATABLE READ snapshot.  When the server
    // fails it (an IOException: the server went away, a statement failed),
    // the reason is logged with `source` before the exception goes on.
    void Read(const char16_t* source, const std::function<void(PostgresSession&)>& read);
    void Log(const runtime::String& source, const runtime::String& message, orvid::LogLevel level);

    void ThrowIfClosed() const override;
    // "database 'plant' on host:port (a standby)", for tools that describe it.
    std::string Describe() const;
    // Ends the session and closes the log; later uses raise.
    void Close() noexcept;

private:
    std::unique_ptr<PostgresSession> m_hSession;
    std::unique_ptr<LogWriter> m_hLog;
    std::mutex m_logMutex;
};

}  // namespace historian::postgres
