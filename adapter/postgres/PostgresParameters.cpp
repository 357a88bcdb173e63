/*
 * Encodes statement parameters as the binary values libpq sends, and converts times between the
 * Unix and PostgreSQL epochs. The typed Add methods reduce their value to bytes and end in Add,
 * which keeps the value, length and format lists in step, so one index describes one parameter.
 * The order of the calls gives the numbers $1, $2 and so on.
 */
#include "adapter/postgres/PostgresParameters.h"

#include <cstring>

#include "adapter/core/HistorianTime.h"

namespace historian::postgres {

namespace {

// 2000-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr std::int64_t kPostgresEpochMilliseconds = 946'684'800'000;

}  // namespace

// For example, 946,684,801,500 gives 1,500 ms after 2000, so 1,500,000. The product must fit 64
// bits.
std::int64_t ToPostgresTime(std::int64_t unixMilliseconds) noexcept {
    return (unixMilliseconds - kPostgresEpochMilliseconds) * 1000;
}

std::int64_t FromPostgresTime(std::int64_t postgresMicroseconds) noexcept {
    // Flooring matters before 2000: -1 microsecond becomes -1 ms, giving 946,684,799,999, where
    // plain division would give 0 and land on the epoch itself.
    return FloorDivide(postgresMicroseconds, 1000) + kPostgresEpochMilliseconds;
}

std::string BigEndian64(std::uint64_t value) {
    std::string bytes(8, '\0');
    for (int i = 7; i >= 0; --i, value >>= 8) bytes[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
    return bytes;
}

std::string BigEndian32(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 3; i >= 0; --i, value >>= 8) bytes[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
    return bytes;
}

void PostgresParameters::Add(std::string bytes) {
    // The size is read before the move below empties the string.
    m_lengths.push_back(static_cast<int>(bytes.size()));
    m_formats.push_back(1);
    m_values.push_back(std::move(bytes));
}

void PostgresParameters::AddInt64(std::int64_t value) { Add(BigEndian64(static_cast<std::uint64_t>(value))); }

void PostgresParameters::AddText(const std::string& utf8) { Add(utf8); }

void PostgresParameters::AddTime(std::int64_t unixMilliseconds) { AddInt64(ToPostgresTime(unixMilliseconds)); }

void PostgresParameters::AddInt64Array(const std::vector<std::int64_t>& values) {
    // Dimensions, null flag, element type; then the one dimension's length and
    // lower bound; then each element as its length and value.
    std::string bytes = BigEndian32(1) + BigEndian32(0) + BigEndian32(kInt8Oid) +
                        BigEndian32(static_cast<std::uint32_t>(values.size())) + BigEndian32(1);
    // Each element takes 12 bytes, 4 of length and 8 of value, after a 20-byte header: two values
    // make 44 bytes, and an empty list is the header alone.
    bytes.reserve(bytes.size() + values.size() * 12);
    for (std::int64_t value : values) bytes += BigEndian32(8) + BigEndian64(static_cast<std::uint64_t>(value));
    Add(std::move(bytes));
}

const char* const* PostgresParameters::Values() const {
    // Rebuilt at each call, because an Add may reallocate m_values and move the characters of
    // short strings.
    m_pointers.clear();
    for (const std::string& value : m_values) m_pointers.push_back(value.data());
    return m_pointers.data();
}

}  // namespace historian::postgres
