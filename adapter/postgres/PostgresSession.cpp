#include "adapter/postgres/PostgresSession.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/Exception.h"
#include "adapter/core/SecretMask.h"
#include "adapter/postgres/ConninfoPaths.h"
#include "adapter/postgres/PostgresSocket.h"

namespace historian::postgres {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void ThrowIo(const std::string& message) {
    throw runtime::IOException(runtime::String::FromUtf8(MaskSecrets(message)));
}

// libpq's messages end with a line break and may span lines.
std::string OneLine(const char* text) {
    std::string line = text == nullptr ? "" : text;
    for (char& c : line) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// The settings the reads rely on, for their transaction only, so that they
// hold behind a pooler that gives each transaction another server session.
//
// The reads are index scans whose cost the planner overestimates for many
// tags at once (a nested loop over the tag array), which starts the JIT
// compiler: a fifth of a second per read, for no gain on plans like these.
// The COPY reads take their times as text, which reads back as the same
// instant in ISO style only: other styles may name the zone by an
// abbreviation that means another one.
constexpr const char kReadSettings[] = "SET LOCAL jit = off; SET LOCAL DateStyle = ISO";

// A standby's distance behind its primary in seconds, NULL on a primary:
// none while it streams from its primary and has replayed all it received (a
// primary that writes nothing leaves the last replayed transaction old
// without the standby being behind); else, with WAL received but not yet
// replayed or no stream from a primary at all, the age of the last
// transaction it replayed.
constexpr const char kStandbyLag[] =
    "; SELECT CASE WHEN NOT pg_is_in_recovery() THEN NULL"
    " WHEN EXISTS (SELECT FROM pg_stat_wal_receiver WHERE status = 'streaming')"
    " AND pg_last_wal_receive_lsn() = pg_last_wal_replay_lsn() THEN 0"
    " ELSE COALESCE(extract(epoch FROM now() - pg_last_xact_replay_timestamp()), 0) END";

// The connect_timeout that a connection string sets, or empty.
std::string ConnectTimeoutOf(const std::string& conninfo) {
    PQconninfoOption* pOptions = PQconninfoParse(conninfo.c_str(), nullptr);
    if (pOptions == nullptr) return std::string();
    std::string value;
    for (const PQconninfoOption* pOption = pOptions; pOption->keyword != nullptr; ++pOption) {
        if (std::strcmp(pOption->keyword, "connect_timeout") == 0 && pOption->val != nullptr) value = pOption->val;
    }
    PQconninfoFree(pOptions);
    return value;
}

orvid::LogLevel NoticeLevel(const char* severity) {
    if (severity == nullptr) return orvid::LogLevel::Information;
    if (std::strcmp(severity, "WARNING") == 0) return orvid::LogLevel::Warning;
    if (std::strncmp(severity, "DEBUG", 5) == 0 || std::strcmp(severity, "LOG") == 0) return orvid::LogLevel::Verbose;
    return orvid::LogLevel::Information;
}

}  // namespace

void ResultClearer::operator()(pg_result* pResult) const noexcept { PQclear(pResult); }

pg_conn* PostgresSession::ConnectRaw(const std::string& conninfo, const SessionOptions& options,
                                     const PinnedServer* pPin) {
    // Defaults come before the connection string, which is expanded in their
    // place so that its own values win; a pinned server comes after it.
    int connectTimeout = kDefaultConnectTimeoutSeconds;
    if (options.readTimeoutSeconds > 0) connectTimeout = std::min(connectTimeout, options.readTimeoutSeconds);
    const std::string connectTimeoutText = std::to_string(connectTimeout);
    // A dead peer of an idle session is found within a minute, and data that
    // the peer does not acknowledge ends the connection within the read
    // timeout (Linux only; elsewhere libpq ignores it).
    const std::string userTimeoutText = std::to_string(static_cast<long long>(options.readTimeoutSeconds) * 1000);
    std::vector<const char*> keywords{"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
                                      "keepalives_count"};
    std::vector<const char*> values{connectTimeoutText.c_str(), "1", "30", "10", "3"};
    if (options.readTimeoutSeconds > 0) {
        keywords.push_back("tcp_user_timeout");
        values.push_back(userTimeoutText.c_str());
    }
    // Paths in the connection string as the platform's libpq opens them.
    const std::string openable = WithOpenablePaths(conninfo);
    keywords.push_back("dbname");
    values.push_back(openable.c_str());
    // The read timeout bounds an open too, whatever connect_timeout the
    // connection string gives (per host: libpq tries each in turn).
    const std::string ownTimeout = ConnectTimeoutOf(conninfo);
    if (options.readTimeoutSeconds > 0 && !ownTimeout.empty() &&
        (std::atoi(ownTimeout.c_str()) <= 0 || std::atoi(ownTimeout.c_str()) > connectTimeout)) {
        keywords.push_back("connect_timeout");
        values.push_back(connectTimeoutText.c_str());
    }
    if (pPin != nullptr) {
        keywords.push_back("host");
        values.push_back(pPin->host.c_str());
        // libpq skips empty values, so a Unix socket's pin leaves any
        // hostaddr of the connection string; such a string names one host.
        keywords.push_back("hostaddr");
        values.push_back(pPin->hostaddr.c_str());
        keywords.push_back("port");
        values.push_back(pPin->port.c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* pConnection = PQconnectdbParams(keywords.data(), values.data(), 1);
    if (pConnection == nullptr) ThrowIo("libpq cannot allocate a connection.");
    if (PQstatus(pConnection) != CONNECTION_OK) {
        const std::string reason = OneLine(PQerrorMessage(pConnection));
        PQfinish(pConnection);
        ThrowIo("Cannot connect to the PostgreSQL server: " + reason);
    }
    return pConnection;
}

std::unique_ptr<PostgresSession> PostgresSession::Connect(const std::string& conninfo, const SessionOptions& options,
                                                          const PinnedServer* pPin) {
    PGconn* pConnection = ConnectRaw(conninfo, options, pPin);
    return std::unique_ptr<PostgresSession>(new PostgresSession(pConnection, conninfo, options));
}

PostgresSession::PostgresSession(pg_conn* pConnection, std::string conninfo, SessionOptions options)
    : m_pConnection(nullptr),
      m_conninfo(std::move(conninfo)),
      m_options(std::move(options)),
      m_process(CurrentProcessId()),
      m_deadline(Clock::now()) {
    // With prepared statements the session is the reads' own, and so are its
    // settings, made once; else they hold for each transaction only.
    m_snapshotBegin = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
    if (!m_options.prepared) m_snapshotBegin += "; " + ReadSettings(true);
    if (m_options.maxStandbyLagSeconds > 0) m_snapshotBegin += kStandbyLag;
    Adopt(pConnection);
}

void PostgresSession::Adopt(pg_conn* pConnection) noexcept {
    m_pConnection = pConnection;
    m_timedOut = false;
    if (m_options.hLog) PQsetNoticeReceiver(m_pConnection, &PostgresSession::ReceiveNotice, this);
    // Without a bound, libpq's blocking calls are fine, and the loader's COPY
    // relies on them.
    if (m_options.readTimeoutSeconds > 0) PQsetnonblocking(m_pConnection, 1);
}

void PostgresSession::Reopen() {
    const PinnedServer pin = Pin();
    PGconn* pConnection = ConnectRaw(m_conninfo, m_options, &pin);
    PQfinish(m_pConnection);
    Adopt(pConnection);
    StartClock();
    PrepareStatements();
}

PostgresSession::~PostgresSession() {
    if (InOtherProcess()) {
        // The server session belongs to the process that opened it: libpq's
        // goodbye on the inherited socket would end it there too.
        ForgetInheritedSocket(PQsocket(m_pConnection));
    }
    PQfinish(m_pConnection);
}

void PostgresSession::ReceiveNotice(void* pSession, const pg_result* pNotice) {
    const auto* pThis = static_cast<const PostgresSession*>(pSession);
    const char* severity = PQresultErrorField(pNotice, PG_DIAG_SEVERITY_NONLOCALIZED);
    pThis->WriteLog("The server " + pThis->Server() + " says: " + OneLine(PQresultErrorMessage(pNotice)),
                    NoticeLevel(severity));
}

void PostgresSession::Remark(const std::string& message, orvid::LogLevel level) const noexcept {
    WriteLog(message, level);
}

void PostgresSession::WriteLog(const std::string& message, orvid::LogLevel level) const noexcept {
    if (!m_options.hLog) return;
    try {
        m_options.hLog->Write(runtime::String(u"PostgreSQL"), runtime::String::FromUtf8(MaskSecrets(message)), level);
    } catch (...) {
        // A log that cannot take the line loses it; the read goes on.
    }
}

bool PostgresSession::InOtherProcess() const noexcept { return CurrentProcessId() != m_process; }

void PostgresSession::StartClock() noexcept {
    m_deadline = Clock::now() + std::chrono::seconds(m_options.readTimeoutSeconds);
}

bool PostgresSession::Wait(bool orWritable) {
    int milliseconds = -1;
    if (m_options.readTimeoutSeconds > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
        if (left <= 0) return false;
        milliseconds = static_cast<int>(std::min<long long>(left, 1 << 30));
    }
    return WaitForSocket(PQsocket(m_pConnection), orWritable, milliseconds) == SocketWait::Ready;
}

void PostgresSession::FailTimedOut(const std::string& what) {
    m_timedOut = true;
    ThrowIo(what + ": the PostgreSQL server " + Server() + " did not answer within the read timeout of " +
            std::to_string(m_options.readTimeoutSeconds) + " s (ReadTimeout).");
}

void PostgresSession::Flush(const std::string& what) {
    for (;;) {
        const int result = PQflush(m_pConnection);
        if (result == 0) return;
        if (result < 0) Fail(what + " cannot be sent", PQerrorMessage(m_pConnection));
        if (!Wait(true)) FailTimedOut(what);
        if (PQconsumeInput(m_pConnection) == 0) Fail(what + " cannot be sent", PQerrorMessage(m_pConnection));
    }
}

void PostgresSession::Send(const char* sql, const std::string& what) {
    if (PQsendQuery(m_pConnection, sql) == 0) Fail(what + " cannot be sent", PQerrorMessage(m_pConnection));
    Flush(what);
}

void PostgresSession::Send(const StatementText& statement, const PostgresParameters& parameters) {
    const std::string what = std::string("The statement ") + statement.name;
    const int sent =
        m_options.prepared
            ? PQsendQueryPrepared(m_pConnection, statement.name, parameters.Count(), parameters.Values(),
                                  parameters.Lengths(), parameters.Formats(), 1)
            : PQsendQueryParams(m_pConnection, statement.sql, parameters.Count(), statement.parameterTypes,
                                parameters.Values(), parameters.Lengths(), parameters.Formats(), 1);
    if (sent == 0) Fail(what + " cannot be sent", PQerrorMessage(m_pConnection));
    Flush(what);
}

// The settings of every read, for a transaction (SET LOCAL) or, on a session
// of one's own, for the session.
std::string PostgresSession::ReadSettings(bool local) const {
    std::string sql = kReadSettings;
    if (m_options.readTimeoutSeconds > 0) {
        sql += "; SET LOCAL statement_timeout = " +
               std::to_string(static_cast<long long>(m_options.readTimeoutSeconds) * 1000);
    }
    if (!local) {
        for (std::size_t at = sql.find(" LOCAL"); at != std::string::npos; at = sql.find(" LOCAL")) sql.erase(at, 6);
    }
    return sql;
}

void PostgresSession::PrepareStatements() {
    if (!m_options.prepared) return;
    Execute(ReadSettings(false).c_str(), "The session's settings cannot be made");
    for (const StatementText* pStatement : kAllStatements) {
        const std::string what = std::string("The statement ") + pStatement->name + " cannot be prepared";
        if (PQsendPrepare(m_pConnection, pStatement->name, pStatement->sql, pStatement->parameterCount,
                          pStatement->parameterTypes) == 0) {
            Fail(what, PQerrorMessage(m_pConnection));
        }
        Flush(what);
        std::string reason;
        bool ok = false;
        while (const Result hResult = NextResult(what)) {
            ok = PQresultStatus(hResult.get()) == PGRES_COMMAND_OK;
            if (!ok && reason.empty()) reason = PQresultErrorMessage(hResult.get());
        }
        if (!ok) Fail(what, reason.empty() ? PQerrorMessage(m_pConnection) : reason.c_str());
    }
}

Result PostgresSession::NextResult(const std::string& what) {
    while (PQisBusy(m_pConnection) != 0) {
        if (!Wait(false)) FailTimedOut(what);
        // A failure leaves its reason in a result that PQgetResult gives.
        if (PQconsumeInput(m_pConnection) == 0) break;
    }
    return Result(PQgetResult(m_pConnection));
}

int PostgresSession::NextCopyData(char** ppBuffer, const std::string& what) {
    for (;;) {
        const int length = PQgetCopyData(m_pConnection, ppBuffer, 1);
        if (length != 0) return length;
        if (!Wait(false)) FailTimedOut(what);
        if (PQconsumeInput(m_pConnection) == 0) return -2;
    }
}

void PostgresSession::DiscardResults() noexcept {
    // Waits within the read timeout, so a server that stopped answering
    // cannot hold the read; the session is then dropped.
    while (!m_timedOut && !IsLost() && !InOtherProcess()) {
        try {
            Result hResult = NextResult("Reading the rest of the results");
            if (!hResult) return;
            if (PQresultStatus(hResult.get()) == PGRES_COPY_OUT) {
                char* pBuffer = nullptr;
                while (NextCopyData(&pBuffer, "Reading the rest of a COPY") > 0) PQfreemem(pBuffer);
            }
        } catch (const std::exception&) {
            return;
        }
    }
}

void PostgresSession::Execute(const char* sql, const char* what) {
    const std::string name = what != nullptr ? std::string(what) : std::string("'") + sql + "'";
    Send(sql, name);
    std::string reason;
    bool failed = false;
    while (Result hResult = NextResult(name)) {
        const ExecStatusType status = PQresultStatus(hResult.get());
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) continue;
        if (!failed) reason = PQresultErrorMessage(hResult.get());
        failed = true;
        if (status == PGRES_COPY_OUT || status == PGRES_COPY_IN || status == PGRES_COPY_BOTH) break;
    }
    if (!failed && IsLost()) {
        failed = true;
        reason = PQerrorMessage(m_pConnection);
    }
    if (failed) {
        DiscardResults();
        Fail(what != nullptr ? name : name + " failed", reason.empty() ? PQerrorMessage(m_pConnection) : reason.c_str());
    }
}

Result PostgresSession::Query(const char* sql, const std::string& what) {
    Send(sql, what);
    Result hLast;
    std::string reason;
    bool failed = false;
    while (Result hResult = NextResult(what)) {
        const ExecStatusType status = PQresultStatus(hResult.get());
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            hLast = std::move(hResult);
            continue;
        }
        if (!failed) reason = PQresultErrorMessage(hResult.get());
        failed = true;
        if (status == PGRES_COPY_OUT || status == PGRES_COPY_IN || status == PGRES_COPY_BOTH) break;
    }
    if (!failed && (!hLast || PQresultStatus(hLast.get()) != PGRES_TUPLES_OK)) {
        failed = true;
        reason = IsLost() ? PQerrorMessage(m_pConnection) : "no rows came back.";
    }
    if (failed) {
        DiscardResults();
        Fail(what, reason.empty() ? PQerrorMessage(m_pConnection) : reason.c_str());
    }
    return hLast;
}

void PostgresSession::Fail(const std::string& what, const char* reason) const {
    // A prepared statement that the server session lacks, or has already,
    // means that the session changed under the connection: a pooler.
    const char* const hint =
        m_options.prepared && reason != nullptr && std::strstr(reason, "prepared statement \"") != nullptr
            ? " (Behind a pooler in transaction mode, such as PgBouncer, set PreparedStatements=Off.)"
            : "";
    if (*hint != 0) ThrowIo(what + " on the PostgreSQL server " + Server() + ": " + OneLine(reason) + hint);
    if (IsLost()) {
        ThrowIo("The connection to the PostgreSQL server " + Server() + " was lost (" + what + "): " + OneLine(reason));
    }
    ThrowIo(what + " on the PostgreSQL server " + Server() + ": " + OneLine(reason));
}

void PostgresSession::Check(pg_result* pResult, int expectedStatus, const std::string& what) const {
    const bool ok = PQresultStatus(pResult) == expectedStatus;
    const std::string reason = ok ? "" : PQresultErrorMessage(pResult);
    PQclear(pResult);
    if (!ok) Fail(what, reason.empty() ? PQerrorMessage(m_pConnection) : reason.c_str());
}

std::string PostgresSession::Server() const {
    const char* host = PQhost(m_pConnection);
    const char* port = PQport(m_pConnection);
    return std::string(host != nullptr ? host : "?") + ":" + (port != nullptr ? port : "?");
}

PinnedServer PostgresSession::Pin() const {
    const char* host = PQhost(m_pConnection);
    const char* hostaddr = PQhostaddr(m_pConnection);
    const char* port = PQport(m_pConnection);
    PinnedServer pin;
    pin.host = host != nullptr ? host : "";
    // A Unix socket's directory is its host, without an address.
    if (hostaddr != nullptr && !pin.host.empty() && pin.host.front() != '/') pin.hostaddr = hostaddr;
    pin.port = port != nullptr ? port : "";
    return pin;
}

bool PostgresSession::IsStandby() const {
    const char* value = PQparameterStatus(m_pConnection, "in_hot_standby");
    // A server that does not report this setting gives null and counts as no standby.
    return value != nullptr && std::strcmp(value, "on") == 0;
}

bool PostgresSession::IsLost() const noexcept { return PQstatus(m_pConnection) != CONNECTION_OK; }

bool PostgresSession::IsReady() const noexcept {
    return !m_timedOut && !InOtherProcess() && !IsLost() && PQtransactionStatus(m_pConnection) == PQTRANS_IDLE;
}

bool PostgresSession::IsUsable() {
    if (!IsReady()) return false;
    // An idle session hears from its server only when the server ends it
    // (idle_session_timeout, pg_terminate_backend, a shutdown) or reports a
    // setting; libpq takes what came and says whether the session lives.
    if (SocketReadable(PQsocket(m_pConnection))) {
        if (PQconsumeInput(m_pConnection) == 0) return false;
        while (PQisBusy(m_pConnection) == 0) {
            Result hResult(PQgetResult(m_pConnection));
            if (!hResult) break;
        }
    }
    return !IsLost();
}

SessionReturn PostgresSession::HowToReturn() const noexcept {
    // A session that lost its server ends alone: the others, and the new ones
    // that replace it, go back to the same server or fail.
    if (m_timedOut || InOtherProcess() || IsLost()) return SessionReturn::Drop;
    return PQtransactionStatus(m_pConnection) == PQTRANS_IDLE ? SessionReturn::Keep : SessionReturn::Drop;
}

PostgresTransaction::PostgresTransaction(PostgresSession& rSession, Kind kind) : m_rSession(rSession) {
    if (m_rSession.InOtherProcess()) {
        ThrowIo("The connection to the PostgreSQL server " + m_rSession.Server() +
                " was opened by another process (this one was made from it by fork()) and serves only that one;"
                " open a connection of this process's own.");
    }
    m_rSession.StartClock();
    if (kind == Kind::Write) {
        m_rSession.Execute("BEGIN");
        m_open = true;
        return;
    }
    BeginSnapshot();
}

void PostgresTransaction::BeginSnapshot() {
    PostgresSession& rSession = m_rSession;
    const SessionOptions& options = rSession.Options();
    const char* const what = "The read cannot begin";
    bool reopened = false;
    for (;;) {
        // A session that sat idle in the pool may have been ended by its
        // server since.  Its first statement finds that out (the server's
        // last word and the end of the connection come back in its place),
        // which costs a live session nothing, where a look at the socket
        // before it would cost every read a system call; the session is
        // then opened again to the same server, once, as nothing of this
        // read has been done yet.
        if (!rSession.IsReady()) {
            ReopenLost();
            reopened = true;
        }
        try {
            m_open = true;
            if (options.maxStandbyLagSeconds <= 0) {
                rSession.Execute(rSession.SnapshotBegin().c_str(), what);
                return;
            }
            const Result hLag = rSession.Query(rSession.SnapshotBegin().c_str(), what);
            if (PQntuples(hLag.get()) != 1 || PQgetisnull(hLag.get(), 0, 0) != 0) return;
            const double lag = std::strtod(PQgetvalue(hLag.get(), 0, 0), nullptr);
            if (lag <= options.maxStandbyLagSeconds) return;
            RollBack();
            char text[32];
            std::snprintf(text, sizeof text, "%.1f", lag);
            ThrowIo("The standby " + rSession.Server() + " is " + text + " s behind its primary, more than " +
                    "MaxStandbyLag=" + std::to_string(options.maxStandbyLagSeconds) + " allows.");
        } catch (const runtime::IOException&) {
            m_open = false;
            if (reopened || !rSession.IsLost()) throw;
        }
    }
}

void PostgresTransaction::ReopenLost() {
    const std::string server = m_rSession.Server();
    const std::string reason = OneLine(PQerrorMessage(m_rSession.Handle()));
    try {
        m_rSession.Reopen();
    } catch (const std::exception& e) {
        ThrowIo("The connection to the PostgreSQL server " + server + " was lost (" + reason +
                ") and cannot be opened again: " + e.what());
    }
    m_rSession.StartClock();
    m_rSession.Remark("The server " + server + " ended an idle session (" + reason +
                          "); a new session to it takes its place.",
                      orvid::LogLevel::Information);
}

void PostgresTransaction::RollBack() noexcept {
    if (!m_open) return;
    m_open = false;
    if (m_rSession.IsLost() || m_rSession.IsTimedOut() || m_rSession.InOtherProcess()) return;
    try {
        m_rSession.Execute("ROLLBACK");
    } catch (const std::exception&) {
        // The session is dropped as it comes back.
    }
}

PostgresTransaction::~PostgresTransaction() { RollBack(); }

void PostgresTransaction::Commit() {
    m_open = false;
    m_rSession.Execute("COMMIT");
}

}  // namespace historian::postgres
