// The session and the log of one server connection, shared by the
// connection and every node and tag it hands out, so that each of them
// refuses to work once the connection is disposed.
#pragma once

#include <functional>
#include <memory>

#include "adapter/LogWriter.h"
#include "adapter/StoreGuard.h"
#include "adapter/postgres/PostgresSession.h"

namespace historian::postgres {

class PostgresStore final : public StoreGuard {
public:
    PostgresStore(std::unique_ptr<PostgresSession> hSession, std::unique_ptr<LogWriter> hLog) noexcept;

    // Runs `read` in one read-only REPEATABLE READ snapshot.  Whatever fails
    // it (the server went away, a statement failed, a batch that does not
    // exist) is logged as a failure of the call `source` before the exception
    // goes on.
    void Read(const char16_t* source, const std::function<void(PostgresSession&)>& read);
    void Log(const runtime::String& source, const runtime::String& message, orvid::LogLevel level);

    void ThrowIfClosed() const override;
    std::shared_ptr<LogWriter> FailureLog() const noexcept override;
    // "database 'plant' on host:port (a standby)", for tools that describe it.
    std::string Describe() const;
    // Ends the session and closes the log; later uses raise.
    void Close() noexcept;

private:
    std::unique_ptr<PostgresSession> m_hSession;
    std::shared_ptr<LogWriter> m_hLog;  // read and replaced atomically
};

}  // namespace historian::postgres
