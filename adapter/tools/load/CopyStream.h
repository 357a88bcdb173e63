// Rows sent to the server with COPY ... FROM STDIN in binary format, buffered
// and written in large pieces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "adapter/postgres/PostgresSession.h"

namespace load {

class CopyStream {
public:
    // Starts "COPY table (columns) FROM STDIN (FORMAT binary)".
    CopyStream(historian::postgres::PostgresSession& rSession, const char* table, const char* columns);
    ~CopyStream();
    CopyStream(const CopyStream&) = delete;
    CopyStream& operator=(const CopyStream&) = delete;

    void BeginRow(int fieldCount);
    void Int64(std::int64_t value);
    void Int32(std::int32_t value);
    void Double(double value);
    void Bool(bool value);
    void Text(std::string_view utf8);
    // Milliseconds since the Unix epoch, as a timestamptz.
    void Time(std::int64_t unixMilliseconds);
    // A timestamptz's binary value: microseconds since 2000-01-01 UTC.
    void TimeMicroseconds(std::int64_t postgresMicroseconds) { Int64(postgresMicroseconds); }
    void Null();

    // Sends the rest and ends the COPY; throws IOException with the server's
    // reason.  Returns the rows sent.
    std::int64_t Finish();

    // Why the server refused the rows: its SQLSTATE, message and context
    // (which names the row: "COPY samples, line 17").
    struct Failure {
        std::string state;
        std::string message;
        std::string context;
    };
    // As Finish, but a refusal of the rows is answered with false and the
    // server's reasons; a lost connection still throws.
    bool TryFinish(Failure& rFailure);

private:
    void Flush();

    historian::postgres::PostgresSession& m_rSession;
    std::string m_table;
    std::string m_buffer;
    std::int64_t m_rows = 0;
    bool m_finished = false;
};

}  // namespace load
