// One libpq connection to the server, used by one thread at a time: the
// store lends it to one read for that read's whole snapshot.
//
// Every statement is prepared once when the session opens and run with
// binary parameters and binary results, streamed row by row (PostgresRows),
// so a read holds no more than the rows it has not yet consumed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/core/SessionPool.h"
#include "adapter/postgres/PostgresParameters.h"
#include "adapter/postgres/PostgresQueries.h"

struct pg_conn;
struct pg_result;

namespace historian::postgres {

class PostgresSession;

// One row of a result, in binary format.
class PostgresRow {
public:
    // A column's value; data is nullptr for NULL.
    struct Field {
        const char* data = nullptr;
        int length = 0;
    };

    PostgresRow(const Field* pFields, int count) noexcept : m_pFields(pFields), m_count(count) {}
    bool IsNull(int column) const { return At(column).data == nullptr; }
    std::int64_t Int64(int column) const;
    std::int32_t Int32(int column) const;
    double Double(int column) const;
    bool Bool(int column) const;
    std::string_view Text(int column) const;
    // A timestamptz, in milliseconds since the Unix epoch.
    std::int64_t Time(int column) const;

private:
    // Throws IOException for a column the row does not have.
    const Field& At(int column) const;

    const Field* m_pFields;
    int m_count;
};

// The rows of one statement, as the server sends them: row by row (libpq's
// single-row mode), or for a statement with a `copy` as the COPY's rows.
// Raises IOException when the statement fails or the server goes away
// part-way.
class PostgresRows {
public:
    PostgresRows(PostgresSession& rSession, const StatementText& statement, const PostgresParameters& parameters);
    ~PostgresRows();
    PostgresRows(const PostgresRows&) = delete;
    PostgresRows& operator=(const PostgresRows&) = delete;

    // The next row, or false at the end; the row is valid until the next call.
    bool Next();
    PostgresRow Row() const noexcept { return PostgresRow(m_fields.data(), m_count); }

private:
    void StartCopy(const StatementText& statement, const PostgresParameters& parameters);
    bool NextResultRow();
    bool NextCopyRow();
    // Takes the fields of the COPY row in m_pCopy; false for the end marker.
    bool ParseCopyRow(int length);
    // Ends the statement after its last row or a failure, with the server's
    // final answer; throws with its reason unless it is a success.
    void Finish();
    [[noreturn]] void FailWith(const std::string& reason, const char* what = "failed");
    void Clear() noexcept;
    // Reads the rest of the results, so the session can run the next
    // statement; a lost server ends this at once.
    void Drain() noexcept;

    PostgresSession& m_rSession;
    const char* m_statement;
    pg_result* m_pResult = nullptr;
    char* m_pCopy = nullptr;  // the COPY message of the current row
    bool m_copying = false;   // COPY rows are on their way
    bool m_header = false;    // the COPY's header has been read
    bool m_done = false;
    std::vector<PostgresRow::Field> m_fields;
    int m_count = 0;
};

class PostgresSession {
public:
    // Connects with the libpq connection string or URI as it is; without a
    // connect_timeout of its own, a connection attempt gives up after
    // kDefaultConnectTimeoutSeconds per host.  Throws IOException with
    // libpq's reason, passwords masked.
    static std::unique_ptr<PostgresSession> Connect(const std::string& conninfo);
    static constexpr const char* kDefaultConnectTimeoutSeconds = "10";

    ~PostgresSession();
    PostgresSession(const PostgresSession&) = delete;
    PostgresSession& operator=(const PostgresSession&) = delete;

    void Prepare(const char* name, const char* sql, int parameterCount, const unsigned* parameterTypes);
    // A statement without parameters or rows; throws IOException naming
    // `what`, or the statement itself.
    void Execute(const char* sql, const char* what = nullptr);
    // "host:port" of the server the session reached, for messages.
    std::string Server() const;
    // Whether the server is a standby, read-only by recovery.
    bool IsStandby() const;
    bool IsLost() const;
    // Connected and outside any transaction: ready for another read.
    bool IsIdle() const;
    // The idle sessions reached the same server as a lost one; they end with
    // it.  A session still inside a transaction would keep an old snapshot.
    SessionReturn HowToReturn() const noexcept;

    // Throws IOException naming what failed, with the server's reason.
    [[noreturn]] void Fail(const std::string& what, const char* reason) const;
    // Takes the result of a statement run on this session, clears it, and
    // fails naming `what` unless its status is `expectedStatus` (libpq's
    // ExecStatusType).
    void Check(pg_result* pResult, int expectedStatus, const std::string& what) const;

    pg_conn* Handle() const noexcept { return m_pConnection; }

private:
    explicit PostgresSession(pg_conn* pConnection) noexcept : m_pConnection(pConnection) {}

    pg_conn* m_pConnection;
};

// A transaction on a session, rolled back unless committed: by default a
// read-only REPEATABLE READ one, one snapshot for everything a call reads;
// or one that writes (the loader's).
class PostgresTransaction {
public:
    enum class Kind { ReadOnlySnapshot, Write };

    explicit PostgresTransaction(PostgresSession& rSession, Kind kind = Kind::ReadOnlySnapshot);
    ~PostgresTransaction();
    PostgresTransaction(const PostgresTransaction&) = delete;
    PostgresTransaction& operator=(const PostgresTransaction&) = delete;

    PostgresSession& Session() noexcept { return m_rSession; }
    void Commit();

private:
    PostgresSession& m_rSession;
    bool m_open = false;
};

}  // namespace historian::postgres
