/*
 * Encodes rows in PostgreSQL's binary COPY format into one string and hands it to libpq in large
 * pieces. The constructor puts the connection into COPY mode, and each BeginRow must be followed
 * by as many field calls as it announced, in column order, since nothing here counts them. Finish
 * or TryFinish ends the COPY; without either, the destructor cancels it.
 */
#include "adapter/tools/load/CopyStream.h"

#include <libpq-fe.h>

#include <cstring>

#include "adapter/postgres/PostgresParameters.h"

namespace load {

namespace {

constexpr std::size_t kFlushBytes = 1 << 20;

using historian::postgres::BigEndian32;
using historian::postgres::BigEndian64;

}  // namespace

CopyStream::CopyStream(historian::postgres::PostgresSession& rSession, const char* table, const char* columns)
    : m_rSession(rSession), m_table(table) {
    const std::string sql = std::string("COPY ") + table + " (" + columns + ") FROM STDIN (FORMAT binary)";
    rSession.Check(PQexec(rSession.Handle(), sql.c_str()), PGRES_COPY_IN, "COPY into " + m_table + " cannot start");
    // The binary COPY header: signature, flags, header extension length.
    m_buffer.append(historian::postgres::kCopySignature, sizeof historian::postgres::kCopySignature);
    m_buffer += BigEndian32(0) + BigEndian32(0);
}

// A non-null message makes the server fail the COPY, so an abandoned stream stores no rows.
// Reading results until null is what frees the connection for its next command.
CopyStream::~CopyStream() {
    if (!m_finished) PQputCopyEnd(m_rSession.Handle(), "abandoned");
    while (PGresult* pResult = PQgetResult(m_rSession.Handle())) PQclear(pResult);
}

void CopyStream::BeginRow(int fieldCount) {
    // Tested only between rows, so the buffer can pass the limit by the length of one row.
    if (m_buffer.size() >= kFlushBytes) Flush();
    // The field count is 16 bits, high byte first: 5 fields give 00 05.
    m_buffer += static_cast<char>((fieldCount >> 8) & 0xFF);
    m_buffer += static_cast<char>(fieldCount & 0xFF);
    ++m_rows;
}

void CopyStream::Int64(std::int64_t value) { m_buffer += BigEndian32(8) + BigEndian64(static_cast<std::uint64_t>(value)); }

void CopyStream::Int32(std::int32_t value) { m_buffer += BigEndian32(4) + BigEndian32(static_cast<std::uint32_t>(value)); }

void CopyStream::Double(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    m_buffer += BigEndian32(8) + BigEndian64(bits);
}

void CopyStream::Bool(bool value) {
    m_buffer += BigEndian32(1);
    m_buffer += static_cast<char>(value ? 1 : 0);
}

void CopyStream::Text(std::string_view utf8) {
    // The length counts bytes, not characters. An empty text has length 0 and so stays distinct
    // from Null.
    m_buffer += BigEndian32(static_cast<std::uint32_t>(utf8.size()));
    m_buffer.append(utf8);
}

void CopyStream::Time(std::int64_t unixMilliseconds) { Int64(historian::postgres::ToPostgresTime(unixMilliseconds)); }

// A length of -1 marks NULL, and no data bytes follow it.
void CopyStream::Null() { m_buffer += BigEndian32(0xFFFFFFFFu); }

void CopyStream::Flush() {
    if (m_buffer.empty()) return;
    if (PQputCopyData(m_rSession.Handle(), m_buffer.data(), static_cast<int>(m_buffer.size())) != 1) {
        m_rSession.Fail("COPY into " + m_table + " failed", PQerrorMessage(m_rSession.Handle()));
    }
    m_buffer.clear();
}

std::int64_t CopyStream::Finish() {
    Failure failure;
    if (!TryFinish(failure)) m_rSession.Fail("COPY into " + m_table + " failed", failure.message.c_str());
    return m_rows;
}

bool CopyStream::TryFinish(Failure& rFailure) {
    // The trailer is a field count of -1, standing where the next row's count would be.
    m_buffer += static_cast<char>(0xFF);
    m_buffer += static_cast<char>(0xFF);
    Flush();
    // Set before the call below, so that the destructor does not end the COPY a second time if
    // that call fails.
    m_finished = true;
    if (PQputCopyEnd(m_rSession.Handle(), nullptr) != 1) {
        m_rSession.Fail("COPY into " + m_table + " cannot end", PQerrorMessage(m_rSession.Handle()));
    }
    bool failed = false;
    // Refused rows show up here, as a failed result. The loop keeps the first failure but reads on
    // to null, and copies the texts out before PQclear frees them.
    while (PGresult* pResult = PQgetResult(m_rSession.Handle())) {
        if (PQresultStatus(pResult) != PGRES_COMMAND_OK && !failed) {
            failed = true;
            auto field = [&](int code) {
                const char* text = PQresultErrorField(pResult, code);
                return std::string(text != nullptr ? text : "");
            };
            rFailure = Failure{field(PG_DIAG_SQLSTATE), PQresultErrorMessage(pResult), field(PG_DIAG_CONTEXT)};
        }
        PQclear(pResult);
    }
    return !failed;
}

}  // namespace load
