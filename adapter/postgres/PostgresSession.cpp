#include "adapter/postgres/PostgresSession.h"

#include <libpq-fe.h>

#include <cstring>

#include "runtime/Exception.h"
#include "adapter/SecretMask.h"

namespace historian::postgres {

namespace {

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

std::uint64_t ReadBigEndian(const char* bytes, int length) {
    std::uint64_t value = 0;
    for (int i = 0; i < length; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

}  // namespace

bool PostgresRow::IsNull(int column) const { return PQgetisnull(m_pResult, 0, column) != 0; }

std::int64_t PostgresRow::Int64(int column) const {
    if (PQgetlength(m_pResult, 0, column) != 8) ThrowIo("The server sent a column of an unexpected size.");
    return static_cast<std::int64_t>(ReadBigEndian(PQgetvalue(m_pResult, 0, column), 8));
}

std::int32_t PostgresRow::Int32(int column) const {
    if (PQgetlength(m_pResult, 0, column) != 4) ThrowIo("The server sent a column of an unexpected size.");
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadBigEndian(PQgetvalue(m_pResult, 0, column), 4)));
}

double PostgresRow::Double(int column) const {
    const auto bits = static_cast<std::uint64_t>(Int64(column));
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool PostgresRow::Bool(int column) const {
    return PQgetlength(m_pResult, 0, column) == 1 && *PQgetvalue(m_pResult, 0, column) != 0;
}

std::string_view PostgresRow::Text(int column) const {
    return std::string_view(PQgetvalue(m_pResult, 0, column), static_cast<std::size_t>(PQgetlength(m_pResult, 0, column)));
}

std::int64_t PostgresRow::Time(int column) const { return FromPostgresTime(Int64(column)); }

PostgresRows::PostgresRows(PostgresSession& rSession, const char* statement, const PostgresParameters& parameters)
    : m_rSession(rSession), m_statement(statement) {
    PGconn* pConnection = rSession.Handle();
    if (PQsendQueryPrepared(pConnection, statement, parameters.Count(), parameters.Values(), parameters.Lengths(),
                            parameters.Formats(), 1) == 0) {
        rSession.Fail(std::string("The statement ") + statement + " cannot be sent", PQerrorMessage(pConnection));
    }
    // Without single-row mode every row would arrive in one result at the end.
    if (PQsetSingleRowMode(pConnection) != 1) {
        while (PGresult* pResult = PQgetResult(pConnection)) PQclear(pResult);
        m_done = true;
        rSession.Fail(std::string("The statement ") + statement + " cannot be read row by row",
                      PQerrorMessage(pConnection));
    }
}

PostgresRows::~PostgresRows() {
    Clear();
    // A result abandoned part-way is read to its end, so the session can run
    // the next statement; a lost server ends this at once.
    while (!m_done) {
        PGresult* pResult = PQgetResult(m_rSession.Handle());
        if (pResult == nullptr) break;
        PQclear(pResult);
    }
}

void PostgresRows::Clear() noexcept {
    if (m_pResult != nullptr) PQclear(m_pResult);
    m_pResult = nullptr;
}

bool PostgresRows::Next() {
    Clear();
    if (m_done) return false;
    m_pResult = PQgetResult(m_rSession.Handle());
    if (m_pResult == nullptr) {
        m_done = true;
        return false;
    }
    const ExecStatusType status = PQresultStatus(m_pResult);
    if (status == PGRES_SINGLE_TUPLE) return true;
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
        Clear();
        while (PGresult* pRest = PQgetResult(m_rSession.Handle())) PQclear(pRest);
        m_done = true;
        return false;
    }
    const std::string reason = PQresultErrorMessage(m_pResult);
    Clear();
    while (PGresult* pRest = PQgetResult(m_rSession.Handle())) PQclear(pRest);
    m_done = true;
    m_rSession.Fail(std::string("The statement ") + m_statement + " failed", reason.c_str());
}

std::unique_ptr<PostgresSession> PostgresSession::Connect(const std::string& conninfo) {
    // The connection string is expanded after the default, so a
    // connect_timeout of its own wins.
    const char* const keywords[] = {"connect_timeout", "dbname", nullptr};
    const char* const values[] = {kDefaultConnectTimeoutSeconds, conninfo.c_str(), nullptr};
    PGconn* pConnection = PQconnectdbParams(keywords, values, 1);
    if (pConnection == nullptr) ThrowIo("libpq cannot allocate a connection.");
    if (PQstatus(pConnection) != CONNECTION_OK) {
        const std::string reason = OneLine(PQerrorMessage(pConnection));
        PQfinish(pConnection);
        ThrowIo("Cannot connect to the PostgreSQL server: " + reason);
    }
    return std::unique_ptr<PostgresSession>(new PostgresSession(pConnection));
}

PostgresSession::~PostgresSession() { PQfinish(m_pConnection); }

void PostgresSession::Fail(const std::string& what, const char* reason) const {
    if (IsLost()) {
        ThrowIo("The connection to the PostgreSQL server " + Server() + " was lost (" + what + "): " + OneLine(reason) +
                " Open the connection again.");
    }
    ThrowIo(what + " on the PostgreSQL server " + Server() + ": " + OneLine(reason));
}

void PostgresSession::Prepare(const char* name, const char* sql, int parameterCount, const unsigned* parameterTypes) {
    PGresult* pResult = PQprepare(m_pConnection, name, sql, parameterCount, parameterTypes);
    const bool ok = PQresultStatus(pResult) == PGRES_COMMAND_OK;
    const std::string reason = ok ? "" : PQresultErrorMessage(pResult);
    PQclear(pResult);
    if (!ok) Fail(std::string("The statement ") + name + " cannot be prepared", reason.c_str());
}

void PostgresSession::Execute(const char* sql, const char* what) {
    PGresult* pResult = PQexec(m_pConnection, sql);
    const bool ok = PQresultStatus(pResult) == PGRES_COMMAND_OK;
    const std::string reason = ok ? "" : PQresultErrorMessage(pResult);
    PQclear(pResult);
    if (!ok) {
        Fail(what != nullptr ? std::string(what) : std::string("'") + sql + "' failed",
             reason.empty() ? PQerrorMessage(m_pConnection) : reason.c_str());
    }
}

std::string PostgresSession::Server() const {
    const char* host = PQhost(m_pConnection);
    const char* port = PQport(m_pConnection);
    return std::string(host != nullptr ? host : "?") + ":" + (port != nullptr ? port : "?");
}

bool PostgresSession::IsStandby() const {
    const char* value = PQparameterStatus(m_pConnection, "in_hot_standby");
    return value != nullptr && std::strcmp(value, "on") == 0;
}

bool PostgresSession::IsLost() const { return PQstatus(m_pConnection) != CONNECTION_OK; }

bool PostgresSession::IsIdle() const { return !IsLost() && PQtransactionStatus(m_pConnection) == PQTRANS_IDLE; }

PostgresSnapshot::PostgresSnapshot(PostgresSession& rSession) : m_rSession(rSession) {
    m_rSession.Execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    m_open = true;
}

PostgresSnapshot::~PostgresSnapshot() {
    if (!m_open || m_rSession.IsLost()) return;
    PGresult* pResult = PQexec(m_rSession.Handle(), "ROLLBACK");
    PQclear(pResult);
}

void PostgresSnapshot::Commit() {
    m_open = false;
    m_rSession.Execute("COMMIT");
}

}  // namespace historian::postgres
