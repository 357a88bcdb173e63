// The sessions and the log of one server connection, shared by the
// connection and every node and tag it hands out, so that each of them
// refuses to work once the connection is disposed.
//
// The sessions form a small pool: reads from several threads each borrow one
// for their snapshot and run side by side.  Sessions are opened when a read
// finds none idle, up to kMaxSessions; every one of them must reach the
// server the connection opened on, so that a connection never mixes the
// answers of a primary and a standby.  Once a session finds that server gone,
// the connection stays failed until it is opened again.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "adapter/core/LogWriter.h"
#include "adapter/core/SessionPool.h"
#include "adapter/core/StoreGuard.h"
#include "adapter/postgres/PostgresSession.h"

namespace historian::postgres {

class PostgresStore final : public StoreGuard {
public:
    static constexpr std::size_t kMaxSessions = 8;

    // Connects with `conninfo`, checks the schema and prepares every
    // statement; throws IOException or FileLoadException as they do.
    static std::unique_ptr<PostgresSession> OpenSession(const std::string& conninfo);

    PostgresStore(std::string conninfo, std::unique_ptr<PostgresSession> hFirst, std::unique_ptr<LogWriter> hLog);
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    // Runs `read` in one read-only REPEATABLE READ snapshot on a borrowed
    // session.  Whatever fails it (the server went away, a statement failed,
    // a batch that does not exist) is logged as a failure of the call
    // `source` before the exception goes on.
    void Read(const char16_t* source, const std::function<void(PostgresSession&)>& read);
    void Log(const runtime::String& source, const runtime::String& message, orvid::LogLevel level);

    void ThrowIfClosed() const override;
    std::shared_ptr<LogWriter> FailureLog() const noexcept override;
    // "database 'plant' on host:port (a standby)", for tools that describe it.
    std::string Describe();
    // How many sessions have been opened since the connection opened.
    std::size_t SessionsOpened() const;
    // Ends the idle sessions and closes the log; later uses raise.  Sessions
    // still lent are ended when they come back.
    void Close() noexcept;

private:
    std::unique_ptr<PostgresSession> Lend();
    std::unique_ptr<PostgresSession> OpenAnother() const;
    void GiveBack(std::unique_ptr<PostgresSession> hSession) noexcept;
    [[noreturn]] void ThrowLost() const;

    const std::string m_conninfo;
    const std::string m_server;  // "host:port" the first session reached
    using Pool = SessionPool<PostgresSession>;
    Pool m_pool;
    std::shared_ptr<LogWriter> m_hLog;  // read and replaced atomically
};

}  // namespace historian::postgres
