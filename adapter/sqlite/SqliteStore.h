// The open historian file of one connection, shared by the connection and
// every node and tag it hands out, so that each of them refuses to work once
// the connection is disposed.
//
// Reads may come from several threads at once.  The store keeps a few SQLite
// connections (sessions) to the file and lends each to one read at a time;
// the read runs in one transaction, so everything it returns comes from one
// snapshot of the file, and reads on different sessions run in parallel.  The
// store's lock guards only the lending.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "adapter/core/LogWriter.h"
#include "adapter/sqlite/ReadSession.h"
#include "adapter/core/SessionPool.h"
#include "adapter/core/StoreGuard.h"

namespace historian::sqlite {

class SqliteStore final : public StoreGuard {
public:
    // At most this many sessions are open; a read that finds all of them lent
    // waits for one.
    static constexpr std::size_t kMaxSessions = 8;
    // The schema versions this module reads.
    static constexpr int kOldestSchemaVersion = 1;

    // Opens the file read-only and checks that it is a historian of a schema
    // version this module reads.  Throws FileNotFoundException for a missing
    // file, FileLoadException for a path or file that is not such a historian
    // and IOException for a file that another program keeps locked; the file
    // is closed again before the exception leaves.
    static std::shared_ptr<SqliteStore> Open(const std::string& path, int busyTimeoutMilliseconds);

    SqliteStore(std::string path, ReadMode mode, int busyTimeoutMilliseconds, int schemaVersion,
                   std::unique_ptr<ReadSession> hFirst);
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    // A session lent for one read, inside one read transaction; given back
    // when the object goes.
    class Snapshot {
    public:
        Snapshot(SqliteStore& rStore, std::unique_ptr<ReadSession> hSession) noexcept;
        Snapshot(Snapshot&& other) noexcept = default;
        Snapshot& operator=(Snapshot&&) = delete;
        ~Snapshot();

        Queries& Statements() noexcept { return m_hSession->Statements(); }
        const Database& File() const noexcept { return m_hSession->File(); }

    private:
        SqliteStore* m_pStore;
        std::unique_ptr<ReadSession> m_hSession;
    };

    // Starts a read; ObjectDisposedException once the store is closed.
    Snapshot Read();
    // Closes the file and lets go of the log; later uses raise.  Sessions
    // still lent are closed when they come back.
    void Close() noexcept;
    // The connection's log, which the connection and every node and tag write
    // the failures they raise to; null before the connection attaches it and
    // after Close.  Safe to call from any thread.
    void AttachLog(std::shared_ptr<LogWriter> hLog) noexcept { std::atomic_store(&m_hLog, std::move(hLog)); }
    std::shared_ptr<LogWriter> Log() const noexcept { return std::atomic_load(&m_hLog); }
    std::shared_ptr<LogWriter> FailureLog() const noexcept override { return Log(); }
    // ObjectDisposedException once the store is closed.
    void ThrowIfClosed() const override;

    int SchemaVersion() const noexcept { return m_schemaVersion; }
    // Whether the file is read as immutable (a read-only folder).
    bool IsImmutable() const noexcept { return m_mode == ReadMode::Immutable; }
    const std::string& Path() const noexcept { return m_path; }

private:
    std::unique_ptr<ReadSession> Lend();
    std::unique_ptr<ReadSession> OpenSession() const;
    void GiveBack(std::unique_ptr<ReadSession> hSession) noexcept;

    const std::string m_path;
    const ReadMode m_mode;
    const int m_busyTimeout;
    const int m_schemaVersion;
    using Pool = SessionPool<ReadSession>;
    Pool m_pool;
    std::shared_ptr<LogWriter> m_hLog;  // read and replaced atomically
};

}  // namespace historian::sqlite
