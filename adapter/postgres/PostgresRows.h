// The rows of one statement of a read, in binary format, streamed as the
// server sends them, so that a read holds no more than the rows it has not
// yet consumed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/postgres/PostgresParameters.h"
#include "adapter/postgres/PostgresQueries.h"
#include "adapter/postgres/PostgresSession.h"

namespace historian::postgres {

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
// Raises IOException when the statement fails, the server goes away
// part-way or the read's time is up.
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
    // Ends the statement with the server's final answer; throws with its
    // reason unless it is a success.
    void Finish(Result hFinal);
    [[noreturn]] void FailWith(const std::string& reason, const char* what = "failed");
    // Made once: the waits for each row are told it, and a row must not cost
    // a string.
    const std::string& What() const noexcept { return m_what; }
    void Clear() noexcept;

    PostgresSession& m_rSession;
    const char* m_statement;
    std::string m_what;
    Result m_hResult;
    char* m_pCopy = nullptr;  // the COPY message of the current row
    bool m_copying = false;   // COPY rows are on their way
    bool m_header = false;    // the COPY's header has been read
    bool m_done = false;      // the server's answer has been read whole
    std::vector<PostgresRow::Field> m_fields;
    int m_count = 0;
};

}  // namespace historian::postgres
