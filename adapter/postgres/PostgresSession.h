// One libpq connection to the server, used by one thread at a time: the
// store lends it to one read for that read's whole transaction.
//
// By default every statement is prepared once per session and the reads'
// settings are made for the session.  Without prepared statements nothing a
// read needs outlives its transaction, so that a session works through a
// pooler in transaction mode (PgBouncer), which hands each transaction to
// whichever server connection is free: each statement is sent unnamed with
// its parameters (parsed and planned at once, never kept by name), and the
// settings the reads rely on are made per transaction.
//
// Every wait for the server is bounded by the read timeout: the session
// waits on libpq's socket with the time that is left instead of in libpq's
// own blocking calls, since a server that is stopped (or a network that
// drops everything) sends nothing at all, not even an error.  A session that
// ran out of time, lost its server or sits in a process that fork() made is
// not used again; the store opens another in its place.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "adapter/core/LogWriter.h"
#include "adapter/core/SessionPool.h"
#include "adapter/postgres/PostgresParameters.h"
#include "adapter/postgres/PostgresQueries.h"

struct pg_conn;
struct pg_result;

namespace historian::postgres {

// What a session is told when it opens.
struct SessionOptions {
    // The most seconds that a transaction, or the session's own opening
    // statements, wait for the server; 0 waits as long as it takes.  Also
    // the server's statement_timeout in each read and libpq's
    // tcp_user_timeout, and it shortens libpq's connect_timeout.
    int readTimeoutSeconds = 0;
    // A standby further behind its primary than this many seconds refuses
    // every read transaction; 0: no bound.
    int maxStandbyLagSeconds = 0;
    // Whether the reads' statements are prepared once per session (the
    // fast path on a server session of one's own), or sent unnamed with
    // their parameters, as through a pooler in transaction mode.
    bool prepared = false;
    // Where the server's notices and the session's own remarks go; null
    // leaves notices to libpq, which prints them on standard error.
    std::shared_ptr<LogWriter> hLog;
};

// The server a session must reach again: the host, address and port that an
// earlier session of the connection reached, put over the connection
// string's own list of hosts.
struct PinnedServer {
    std::string host;
    std::string hostaddr;  // empty: none (a Unix socket)
    std::string port;
};

struct ResultClearer {
    void operator()(pg_result* pResult) const noexcept;
};
using Result = std::unique_ptr<pg_result, ResultClearer>;

class PostgresSession {
public:
    // Connects with the libpq connection string or URI as it is, or to the
    // pinned server of it; throws IOException with libpq's reason, passwords
    // masked.  Where the connection string does not set them, a connection
    // attempt gives up after kDefaultConnectTimeoutSeconds per host (or the
    // read timeout, if shorter), and TCP keepalives find a dead peer of an
    // idle session within a minute.
    static std::unique_ptr<PostgresSession> Connect(const std::string& conninfo,
                                                    const SessionOptions& options = SessionOptions(),
                                                    const PinnedServer* pPin = nullptr);
    static constexpr int kDefaultConnectTimeoutSeconds = 10;

    ~PostgresSession();
    PostgresSession(const PostgresSession&) = delete;
    PostgresSession& operator=(const PostgresSession&) = delete;

    const SessionOptions& Options() const noexcept { return m_options; }
    // Starts the read timeout anew: the statements until the next start may
    // wait this long in all.
    void StartClock() noexcept;

    // Prepares every statement of the reads and makes the reads' settings
    // for the session, when the options keep them per session; throws
    // IOException naming the statement.
    void PrepareStatements();
    // The settings of every read, as SET LOCAL for one transaction or as SET
    // for the session.
    std::string ReadSettings(bool local) const;

    // Sends SQL text in the simple protocol (it may hold several statements),
    // or one statement with its parameters (the prepared one, or unnamed),
    // binary results asked for.  Throws IOException naming `what`.
    void Send(const char* sql, const std::string& what);
    void Send(const StatementText& statement, const PostgresParameters& parameters);
    // The next result of what was sent, waiting within the read timeout;
    // null once all have come.  Throws IOException when the time is up.
    Result NextResult(const std::string& what);
    // The next row of a COPY to the client, as libpq's PQgetCopyData with
    // its results; waits within the read timeout.
    int NextCopyData(char** ppBuffer, const std::string& what);
    // Reads and drops whatever the server still sends for what was sent, so
    // that the session can run the next statement; gives up at once when the
    // session cannot be used any more.  Never throws.
    void DiscardResults() noexcept;

    // Runs SQL text without rows; throws IOException naming `what`, or the
    // statement itself.
    void Execute(const char* sql, const char* what = nullptr);
    // Runs SQL text and gives its last result, which must be rows.
    Result Query(const char* sql, const std::string& what);

    // "host:port" of the server the session reached, for messages.
    std::string Server() const;
    PinnedServer Pin() const;
    // Whether the server is a standby, read-only by recovery.
    bool IsStandby() const;
    bool IsLost() const noexcept;
    // Whether the session can serve another read as far as the client knows:
    // connected, outside any transaction, in time, and in the process that
    // opened it.  A server that ended it while it was idle shows only once
    // the socket is read.
    bool IsReady() const noexcept;
    // IsReady, and not ended by the server while it was idle (it looks at
    // the socket, without waiting).
    bool IsUsable();
    // The text that begins a read's snapshot: the transaction, the settings
    // the reads rely on when they are made per transaction, and the
    // standby's lag when MaxStandbyLag bounds it.
    const std::string& SnapshotBegin() const noexcept { return m_snapshotBegin; }
    SessionReturn HowToReturn() const noexcept;
    // Whether a wait for the server ran out of the read timeout.
    bool IsTimedOut() const noexcept { return m_timedOut; }
    // Whether the session was opened by another process, of which this one
    // is a copy made by fork().
    bool InOtherProcess() const noexcept;
    // A line for the connection's log, if it has one.
    void Remark(const std::string& message, orvid::LogLevel level) const noexcept;

    // Throws IOException naming what failed, with the server's reason.
    [[noreturn]] void Fail(const std::string& what, const char* reason) const;
    // Takes the result of a statement run on this session, clears it, and
    // fails naming `what` unless its status is `expectedStatus` (libpq's
    // ExecStatusType).
    void Check(pg_result* pResult, int expectedStatus, const std::string& what) const;

    pg_conn* Handle() const noexcept { return m_pConnection; }

    // Opens a new connection to the server this session reached, with the
    // same connection string and options, in place of its own, which the
    // server ended while it was idle.  Throws IOException as Connect does;
    // the session is then lost.
    void Reopen();

private:
    PostgresSession(pg_conn* pConnection, std::string conninfo, SessionOptions options);
    static pg_conn* ConnectRaw(const std::string& conninfo, const SessionOptions& options, const PinnedServer* pPin);
    void Adopt(pg_conn* pConnection) noexcept;

    // Waits for the socket within the read timeout; false once it is up.
    bool Wait(bool orWritable);
    // Sends what libpq holds; throws when the time is up or the server is gone.
    void Flush(const std::string& what);
    [[noreturn]] void FailTimedOut(const std::string& what);
    void WriteLog(const std::string& message, orvid::LogLevel level) const noexcept;
    static void ReceiveNotice(void* pSession, const pg_result* pNotice);

    pg_conn* m_pConnection;
    std::string m_conninfo;
    SessionOptions m_options;
    long m_process;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_timedOut = false;
    std::string m_snapshotBegin;
};

// A transaction on a session, rolled back unless committed: by default a
// read-only REPEATABLE READ one, one snapshot for everything a call reads,
// with the settings its statements rely on; or one that writes (the
// loader's).
class PostgresTransaction {
public:
    enum class Kind { ReadOnlySnapshot, Write };

    // A read-only snapshot on a standby behind its primary by more than the
    // session's MaxStandbyLag fails with IOException, and nothing stays open.
    explicit PostgresTransaction(PostgresSession& rSession, Kind kind = Kind::ReadOnlySnapshot);
    ~PostgresTransaction();
    PostgresTransaction(const PostgresTransaction&) = delete;
    PostgresTransaction& operator=(const PostgresTransaction&) = delete;

    PostgresSession& Session() noexcept { return m_rSession; }
    void Commit();

private:
    void BeginSnapshot();
    // Opens the session again to its server, which ended it while it was
    // idle; throws IOException saying it was lost when that fails.
    void ReopenLost();
    void RollBack() noexcept;

    PostgresSession& m_rSession;
    bool m_open = false;
};

}  // namespace historian::postgres
