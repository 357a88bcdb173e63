/*
 * Runs one statement on the session and hands out its binary rows one at a time, either as libpq's
 * single-row results or as the messages of a COPY. Both ways fill the same array of fields, which
 * point into the memory of the current result or message rather than into copies; Next frees that
 * memory before it fetches more. The result that ends the rows goes through Finish, which clears
 * what is still pending and throws unless that result was a success. The flag m_done tells the
 * destructor whether the connection still has results to discard.
 */
#include "adapter/postgres/PostgresRows.h"

#include <libpq-fe.h>

#include <cstring>

#include "runtime/Exception.h"
#include "adapter/core/SecretMask.h"

namespace historian::postgres {

namespace {

[[noreturn]] void ThrowIo(const std::string& message) {
    throw runtime::IOException(runtime::String::FromUtf8(MaskSecrets(message)));
}

// The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the bits
// already gathered. The four bytes 00 00 01 02 give 1 * 256 + 2 = 258.
std::uint64_t ReadBigEndian(const char* bytes, int length) {
    std::uint64_t value = 0;
    for (int i = 0; i < length; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

[[noreturn]] void ThrowMalformed() { ThrowIo("The server sent a column of an unexpected size."); }

// Single-row mode ends with an empty PGRES_TUPLES_OK after the last row, a COPY with
// PGRES_COMMAND_OK.
bool IsSuccess(ExecStatusType status) { return status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK; }

}  // namespace

const PostgresRow::Field& PostgresRow::At(int column) const {
    if (column < 0 || column >= m_count) ThrowIo("The server sent a row without an expected column.");
    return m_pFields[column];
}

// NULL is refused like a wrong width, so a caller asks IsNull first where the column may be NULL.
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

// A float8 travels as its IEEE 754 bits, as wide as an int8, so Int64 checks the size and the byte
// order: the bits 0x3FF0000000000000 become 1.0.
double PostgresRow::Double(int column) const {
    const auto bits = static_cast<std::uint64_t>(Int64(column));
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Unlike the numbers, a NULL or a value of another size reads as false here and does not throw.
bool PostgresRow::Bool(int column) const {
    const Field& field = At(column);
    return field.data != nullptr && field.length == 1 && *field.data != 0;
}

// NULL and empty text both give an empty view; IsNull tells them apart. The view points into the
// current row's memory and must not outlive it.
std::string_view PostgresRow::Text(int column) const {
    const Field& field = At(column);
    if (field.data == nullptr) return std::string_view();
    return std::string_view(field.data, static_cast<std::size_t>(field.length));
}

std::int64_t PostgresRow::Time(int column) const { return FromPostgresTime(Int64(column)); }

PostgresRows::PostgresRows(PostgresSession& rSession, const StatementText& statement,
                           const PostgresParameters& parameters)
    : m_rSession(rSession), m_statement(statement.name), m_what(std::string("The statement ") + statement.name) {
    if (statement.copy != nullptr) {
        StartCopy(statement, parameters);
        return;
    }
    m_done = true;
    rSession.Send(statement, parameters);
    m_done = false;
    // Without single-row mode every row would arrive in one result at the end.
    if (PQsetSingleRowMode(rSession.Handle()) != 1) {
        // The reason is copied first, since later calls on the connection can replace its message.
        // The results are discarded here because the destructor does not run when the constructor
        // throws.
        const std::string reason = PQerrorMessage(rSession.Handle());
        Clear();
        rSession.DiscardResults();
        m_done = true;
        FailWith(reason, "cannot be read row by row");
    }
}

void PostgresRows::StartCopy(const StatementText& statement, const PostgresParameters& parameters) {
    // COPY takes no parameters: the first statement puts them into settings
    // of the transaction, and the COPY, sent as plain text, reads them.
    m_done = true;
    m_rSession.Send(statement, parameters);
    std::string reason;
    bool ok = false;
    // libpq takes no new command until the results of the last one are read up to the closing
    // null, so the loop goes on after a failure and keeps the first reason.
    while (Result hResult = m_rSession.NextResult(What())) {
        ok = PQresultStatus(hResult.get()) == PGRES_TUPLES_OK;
        if (!ok && reason.empty()) reason = PQresultErrorMessage(hResult.get());
    }
    if (!ok) FailWith(reason.empty() ? PQerrorMessage(m_rSession.Handle()) : reason);
    m_rSession.Send(statement.copy, What());
    m_done = false;
    Result hResult = m_rSession.NextResult(What());
    // A null result has the status PGRES_FATAL_ERROR and lands here too. Finish throws for it and
    // for a server error; the FailWith after it is reached when the statement succeeded without
    // starting a COPY.
    if (PQresultStatus(hResult.get()) != PGRES_COPY_OUT) {
        m_done = hResult == nullptr;
        Finish(std::move(hResult));
        FailWith("the server did not start the COPY.");
    }
    m_copying = true;
}

PostgresRows::~PostgresRows() {
    Clear();
    if (!m_done) m_rSession.DiscardResults();
}

void PostgresRows::Clear() noexcept {
    m_hResult.reset();
    if (m_pCopy != nullptr) PQfreemem(m_pCopy);
    m_pCopy = nullptr;
}

void PostgresRows::FailWith(const std::string& reason, const char* what) {
    m_rSession.Fail(std::string("The statement ") + m_statement + " " + what, reason.c_str());
}

// The reason is copied before the result that owns it is freed, and pending results are discarded
// before the throw, so that the connection is not left in the middle of a statement.
void PostgresRows::Finish(Result hFinal) {
    const bool ok = hFinal != nullptr && IsSuccess(PQresultStatus(hFinal.get()));
    std::string reason = ok || hFinal == nullptr ? "" : PQresultErrorMessage(hFinal.get());
    if (hFinal == nullptr && !m_rSession.IsLost()) {
        // The statement's results ended without its final answer.
        reason = "no answer came back.";
    }
    if (reason.empty() && !ok) reason = PQerrorMessage(m_rSession.Handle());
    hFinal.reset();
    if (!m_done) {
        m_rSession.DiscardResults();
        m_done = true;
    }
    if (!ok) FailWith(reason);
}

bool PostgresRows::Next() {
    Clear();
    if (m_done) return false;
    return m_copying ? NextCopyRow() : NextResultRow();
}

bool PostgresRows::NextResultRow() {
    Result hResult = m_rSession.NextResult(What());
    if (hResult == nullptr || PQresultStatus(hResult.get()) != PGRES_SINGLE_TUPLE) {
        // The end or a failure: the final answer is this result.
        m_done = hResult == nullptr;
        Finish(std::move(hResult));
        return false;
    }
    // Kept as a member because the fields set below point into it.
    m_hResult = std::move(hResult);
    pg_result* pResult = m_hResult.get();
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
        const int length = m_rSession.NextCopyData(&m_pCopy, What());
        if (length < 0) {
            // -1 at the end of the COPY, -2 when it failed: either way the
            // final answer follows.
            m_pCopy = nullptr;
            m_copying = false;
            Result hFinal = m_rSession.NextResult(What());
            m_done = hFinal == nullptr;
            Finish(std::move(hFinal));
            return false;
        }
        if (ParseCopyRow(length)) return true;
        // A message with only the header or the end marker holds no row; it is freed before the
        // next one replaces it in m_pCopy.
        Clear();
    }
}

bool PostgresRows::ParseCopyRow(int length) {
    const char* pAt = m_pCopy;
    const char* const pEnd = m_pCopy + length;
    // Each step of pAt comes after this check, so pEnd - pAt never turns negative and the cast to
    // unsigned is exact.
    const auto need = [&](std::uint64_t bytes) {
        if (static_cast<std::uint64_t>(pEnd - pAt) < bytes) ThrowIo("The server sent a COPY row that is cut short.");
    };
    if (!m_header) {
        // The signature, flags and the length of an extension area, which
        // this reader skips as the format asks.
        need(19);
        if (std::memcmp(pAt, kCopySignature, sizeof kCopySignature) != 0) ThrowIo("The server sent a COPY of an unknown format.");
        // The signature's 11 bytes and 4 of flags put this length at offset 15; its own 4 bytes
        // end the fixed part at 19.
        const std::uint64_t extension = ReadBigEndian(pAt + 15, 4);
        pAt += 19;
        need(extension);
        pAt += extension;
        m_header = true;
        // The first row may share the header's message or come in the next one.
        if (pAt == pEnd) return false;
    }
    need(2);
    // The narrowing to 16 signed bits turns FF FF, read as 65535, into -1.
    const auto count = static_cast<std::int16_t>(ReadBigEndian(pAt, 2));
    pAt += 2;
    if (count == -1) return false;  // the end marker
    if (count < 0) ThrowMalformed();
    m_fields.resize(static_cast<std::size_t>(count));
    for (PostgresRow::Field& rField : m_fields) {
        need(4);
        const auto bytes = static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadBigEndian(pAt, 4)));
        pAt += 4;
        // A length of -1 is NULL and has no bytes after it. A length of 0 is an empty value: its
        // data pointer is set, so it does not read as NULL.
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

}  // namespace historian::postgres
