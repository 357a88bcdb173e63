#include "adapter/postgres/PostgresSession.h"

#include <libpq-fe.h>

#include <cstring>

#include "runtime/Exception.h"
#include "adapter/core/SecretMask.h"
#include "adapter/postgres/ConninfoPaths.h"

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

[[noreturn]] void ThrowMalformed() { ThrowIo("The server sent a column of an unexpected size."); }

}  // namespace

const PostgresRow::Field& PostgresRow::At(int column) const {
    if (column < 0 || column >= m_count) ThrowIo("The server sent a row without an expected column.");
    return m_pFields[column];
}

std::int64_t PostgresRow::Int64(int column) const {
    const Field& field = At(column);
    if (field.data == nullptr || field.length != 8) ThrowMalformed();
    return static_cast<std::int64_t>(ReadBigEndian(field.data, 8));
}

std::int32_t PostgresRow::Int32(int column) const {
    const Field& field = At(column);
    if (field.data == nullptr || field.length != 4) ThrowMalformed();
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadBigEndian(field.data, 4)));
}

double PostgresRow::Double(int column) const {
    const auto bits = static_cast<std::uint64_t>(Int64(column));
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool PostgresRow::Bool(int column) const {
    const Field& field = At(column);
    return field.data != nullptr && field.length == 1 && *field.data != 0;
}

std::string_view PostgresRow::Text(int column) const {
    const Field& field = At(column);
    if (field.data == nullptr) return std::string_view();
    return std::string_view(field.data, static_cast<std::size_t>(field.length));
}

std::int64_t PostgresRow::Time(int column) const { return FromPostgresTime(Int64(column)); }

PostgresRows::PostgresRows(PostgresSession& rSession, const StatementText& statement,
                           const PostgresParameters& parameters)
    : m_rSession(rSession), m_statement(statement.name) {
    if (statement.copy != nullptr) {
        StartCopy(statement, parameters);
        return;
    }
    PGconn* pConnection = rSession.Handle();
    if (PQsendQueryPrepared(pConnection, statement.name, parameters.Count(), parameters.Values(), parameters.Lengths(),
                            parameters.Formats(), 1) == 0) {
        m_done = true;
        FailWith(PQerrorMessage(pConnection), "cannot be sent");
    }
    // Without single-row mode every row would arrive in one result at the end.
    if (PQsetSingleRowMode(pConnection) != 1) {
        const std::string reason = PQerrorMessage(pConnection);
        Drain();
        FailWith(reason, "cannot be read row by row");
    }
}

void PostgresRows::StartCopy(const StatementText& statement, const PostgresParameters& parameters) {
    PGconn* pConnection = m_rSession.Handle();
    m_done = true;
    m_rSession.Check(PQexecPrepared(pConnection, statement.name, parameters.Count(), parameters.Values(),
                                    parameters.Lengths(), parameters.Formats(), 1),
                     PGRES_TUPLES_OK, std::string("The statement ") + m_statement + " failed");
    if (PQsendQuery(pConnection, statement.copy) == 0) FailWith(PQerrorMessage(pConnection), "cannot be sent");
    m_done = false;
    PGresult* pResult = PQgetResult(pConnection);
    if (PQresultStatus(pResult) != PGRES_COPY_OUT) {
        const std::string reason = PQresultErrorMessage(pResult);
        PQclear(pResult);
        Drain();
        FailWith(reason.empty() ? PQerrorMessage(pConnection) : reason);
    }
    PQclear(pResult);
    m_copying = true;
}

PostgresRows::~PostgresRows() {
    Clear();
    Drain();
}

void PostgresRows::Clear() noexcept {
    if (m_pResult != nullptr) PQclear(m_pResult);
    m_pResult = nullptr;
    if (m_pCopy != nullptr) PQfreemem(m_pCopy);
    m_pCopy = nullptr;
}

void PostgresRows::Drain() noexcept {
    PGconn* pConnection = m_rSession.Handle();
    while (!m_done) {
        if (m_copying) {
            // A COPY abandoned part-way is read to its end.
            char* pBuffer = nullptr;
            while (PQgetCopyData(pConnection, &pBuffer, 0) > 0) PQfreemem(pBuffer);
            m_copying = false;
        }
        PGresult* pResult = PQgetResult(pConnection);
        if (pResult == nullptr) m_done = true;
        m_copying = PQresultStatus(pResult) == PGRES_COPY_OUT;
        PQclear(pResult);
    }
}

void PostgresRows::FailWith(const std::string& reason, const char* what) {
    m_rSession.Fail(std::string("The statement ") + m_statement + " " + what, reason.c_str());
}

void PostgresRows::Finish() {
    PGresult* pResult = PQgetResult(m_rSession.Handle());
    const ExecStatusType status = PQresultStatus(pResult);
    const bool ok = pResult != nullptr && (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK);
    std::string reason = ok ? "" : PQresultErrorMessage(pResult);
    if (reason.empty()) reason = PQerrorMessage(m_rSession.Handle());
    m_done = pResult == nullptr;
    m_copying = status == PGRES_COPY_OUT;
    PQclear(pResult);
    Drain();
    if (!ok) FailWith(reason);
}

bool PostgresRows::Next() {
    Clear();
    if (m_done) return false;
    return m_copying ? NextCopyRow() : NextResultRow();
}

bool PostgresRows::NextResultRow() {
    PGresult* pResult = PQgetResult(m_rSession.Handle());
    if (pResult == nullptr) {
        m_done = true;
        return false;
    }
    if (PQresultStatus(pResult) != PGRES_SINGLE_TUPLE) {
        // The end or a failure: the final answer is this result.
        const ExecStatusType status = PQresultStatus(pResult);
        const bool ok = status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
        const std::string reason = ok ? "" : PQresultErrorMessage(pResult);
        PQclear(pResult);
        Drain();
        if (!ok) FailWith(reason);
        return false;
    }
    m_pResult = pResult;
    m_count = PQnfields(pResult);
    m_fields.resize(static_cast<std::size_t>(m_count));
    for (int column = 0; column < m_count; ++column) {
        PostgresRow::Field& rField = m_fields[static_cast<std::size_t>(column)];
        rField.data = PQgetisnull(pResult, 0, column) != 0 ? nullptr : PQgetvalue(pResult, 0, column);
        rField.length = PQgetlength(pResult, 0, column);
    }
    return true;
}

bool PostgresRows::NextCopyRow() {
    for (;;) {
        const int length = PQgetCopyData(m_rSession.Handle(), &m_pCopy, 0);
        if (length < 0) {
            // -1 at the end of the COPY, -2 when it failed: either way the
            // final answer follows.
            m_pCopy = nullptr;
            m_copying = false;
            Finish();
            return false;
        }
        if (ParseCopyRow(length)) return true;
        Clear();
    }
}

bool PostgresRows::ParseCopyRow(int length) {
    const char* pAt = m_pCopy;
    const char* const pEnd = m_pCopy + length;
    const auto need = [&](std::uint64_t bytes) {
        if (static_cast<std::uint64_t>(pEnd - pAt) < bytes) ThrowIo("The server sent a COPY row that is cut short.");
    };
    if (!m_header) {
        // The signature, flags and the length of an extension area, which
        // this reader skips as the format asks.
        need(19);
        if (std::memcmp(pAt, kCopySignature, sizeof kCopySignature) != 0) ThrowIo("The server sent a COPY of an unknown format.");
        const std::uint64_t extension = ReadBigEndian(pAt + 15, 4);
        pAt += 19;
        need(extension);
        pAt += extension;
        m_header = true;
        if (pAt == pEnd) return false;
    }
    need(2);
    const auto count = static_cast<std::int16_t>(ReadBigEndian(pAt, 2));
    pAt += 2;
    if (count == -1) return false;  // the end marker
    if (count < 0) ThrowMalformed();
    m_fields.resize(static_cast<std::size_t>(count));
    for (PostgresRow::Field& rField : m_fields) {
        need(4);
        const auto bytes = static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadBigEndian(pAt, 4)));
        pAt += 4;
        if (bytes < 0) {
            if (bytes != -1) ThrowMalformed();
            rField = PostgresRow::Field();
            continue;
        }
        need(static_cast<std::uint64_t>(bytes));
        rField.data = pAt;
        rField.length = bytes;
        pAt += bytes;
    }
    m_count = count;
    return true;
}

std::unique_ptr<PostgresSession> PostgresSession::Connect(const std::string& conninfo) {
    // The connection string is expanded after the default, so a
    // connect_timeout of its own wins.
    const char* const keywords[] = {"connect_timeout", "dbname", nullptr};
    const std::string openable = WithOpenablePaths(conninfo);
    const char* const values[] = {kDefaultConnectTimeoutSeconds, openable.c_str(), nullptr};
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

void PostgresSession::Check(pg_result* pResult, int expectedStatus, const std::string& what) const {
    const bool ok = PQresultStatus(pResult) == expectedStatus;
    const std::string reason = ok ? "" : PQresultErrorMessage(pResult);
    PQclear(pResult);
    if (!ok) Fail(what, reason.empty() ? PQerrorMessage(m_pConnection) : reason.c_str());
}

void PostgresSession::Prepare(const char* name, const char* sql, int parameterCount, const unsigned* parameterTypes) {
    Check(PQprepare(m_pConnection, name, sql, parameterCount, parameterTypes), PGRES_COMMAND_OK,
          std::string("The statement ") + name + " cannot be prepared");
}

void PostgresSession::Execute(const char* sql, const char* what) {
    Check(PQexec(m_pConnection, sql), PGRES_COMMAND_OK,
          what != nullptr ? std::string(what) : std::string("'") + sql + "' failed");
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

SessionReturn PostgresSession::HowToReturn() const noexcept {
    if (IsLost()) return SessionReturn::LoseAll;
    return IsIdle() ? SessionReturn::Keep : SessionReturn::Drop;
}

PostgresTransaction::PostgresTransaction(PostgresSession& rSession, Kind kind) : m_rSession(rSession) {
    m_rSession.Execute(kind == Kind::Write ? "BEGIN" : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    m_open = true;
}

PostgresTransaction::~PostgresTransaction() {
    if (!m_open || m_rSession.IsLost()) return;
    PGresult* pResult = PQexec(m_rSession.Handle(), "ROLLBACK");
    PQclear(pResult);
}

void PostgresTransaction::Commit() {
    m_open = false;
    m_rSession.Execute("COMMIT");
}

}  // namespace historian::postgres
