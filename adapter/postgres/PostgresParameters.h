// The parameters of a prepared statement, in libpq's binary formats: every
// value reaches the server bound, never as part of the statement's text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace historian::postgres {

// Type ids of the built-in types the statements use.
constexpr unsigned kInt8Oid = 20;
constexpr unsigned kTextOid = 25;
constexpr unsigned kTimestampTzOid = 1184;
constexpr unsigned kInt8ArrayOid = 1016;

class PostgresParameters {
public:
    void AddInt64(std::int64_t value);
    void AddText(const std::string& utf8);
    // Milliseconds since the Unix epoch, as a timestamptz.
    void AddTime(std::int64_t unixMilliseconds);
    // A one-dimensional int8[] without nulls.
    void AddInt64Array(const std::vector<std::int64_t>& values);

    int Count() const noexcept { return static_cast<int>(m_values.size()); }
    // Valid until the next Add.
    const char* const* Values() const;
    const int* Lengths() const noexcept { return m_lengths.data(); }
    const int* Formats() const noexcept { return m_formats.data(); }

private:
    void Add(std::string bytes);

    std::vector<std::string> m_values;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
    mutable std::vector<const char*> m_pointers;
};

// Milliseconds since the Unix epoch and a timestamptz's binary value
// (microseconds since 2000-01-01 00:00:00 UTC).
std::int64_t ToPostgresTime(std::int64_t unixMilliseconds) noexcept;
// Rounded down to the millisecond.
std::int64_t FromPostgresTime(std::int64_t postgresMicroseconds) noexcept;

// The signature that opens a binary COPY, its terminating zero byte included
// (11 bytes), before the flags and the length of the header's extension.
constexpr char kCopySignature[] = "PGCOPY\n\377\r\n";

// Network byte order.
std::string BigEndian64(std::uint64_t value);
std::string BigEndian32(std::uint32_t value);

}  // namespace historian::postgres
