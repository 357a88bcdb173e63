/*
 * Reads tag samples from PostgreSQL over one connection and turns them into grid columns. The
 * constructor connects and prepares the statement; Read then executes it once per tag inside a
 * single transaction, with parameters and results in binary form. Each result arrives whole, and
 * FillColumn takes its rows one by one through a callback, decoded by the big-endian helpers.
 * Since the connection carries the transaction, one object can serve only one read at a time.
 */
#include "bench/threads/ServerReader.h"

#include <endian.h>
#include <libpq-fe.h>

#include <cstring>
#include <stdexcept>

namespace threadcurve {

namespace {

// Binary results arrive in network byte order. The copy avoids reading through a pointer that may
// not be aligned for a 64-bit integer.
std::int64_t BigEndian64(const char* pBytes) {
    std::uint64_t raw = 0;
    std::memcpy(&raw, pBytes, sizeof raw);
    return static_cast<std::int64_t>(be64toh(raw));
}

// Swaps the bytes as an integer and then copies the bits unchanged, so the column has to be an
// 8-byte float.
double BigEndianDouble(const char* pBytes) {
    const std::uint64_t raw = static_cast<std::uint64_t>(BigEndian64(pBytes));
    double value = 0;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

// Times go in and come out as milliseconds since 1970.
constexpr const char* kSamples =
    "SELECT (extract(epoch FROM time) * 1000)::int8, number FROM ("
    " (SELECT time, number FROM samples WHERE tag = $1 AND time <= to_timestamp(0) + $2 * interval '1 millisecond'"
    "  ORDER BY time DESC LIMIT 1)"
    " UNION ALL"
    " (SELECT time, number FROM samples WHERE tag = $1 AND time > to_timestamp(0) + $2 * interval '1 millisecond'"
    "  AND time <= to_timestamp(0) + $3 * interval '1 millisecond' ORDER BY time)"
    " UNION ALL"
    " (SELECT time, number FROM samples WHERE tag = $1 AND time > to_timestamp(0) + $3 * interval '1 millisecond'"
    "  ORDER BY time LIMIT 1)) s";

}  // namespace

ServerReader::ServerReader(const std::string& conninfo) : m_pConnection(PQconnectdb(conninfo.c_str())) {
    if (PQstatus(m_pConnection) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish frees it.
        const std::string reason = PQerrorMessage(m_pConnection);
        PQfinish(m_pConnection);
        throw std::runtime_error("cannot connect: " + reason);
    }
    const Oid types[] = {20, 20, 20};  // int8
    // "samples" names the prepared statement on this connection, and Read must execute it by the
    // same name.
    PGresult* pResult = PQprepare(m_pConnection, "samples", kSamples, 3, types);
    const bool ok = PQresultStatus(pResult) == PGRES_COMMAND_OK;
    PQclear(pResult);
    if (!ok) {
        const std::string reason = PQerrorMessage(m_pConnection);
        PQfinish(m_pConnection);
        throw std::runtime_error("cannot prepare: " + reason);
    }
}

ServerReader::~ServerReader() { PQfinish(m_pConnection); }

// Accepts only commands that return no rows; a SELECT would report a different status and throw.
void ServerReader::Run(const char* sql) {
    PGresult* pResult = PQexec(m_pConnection, sql);
    const bool ok = PQresultStatus(pResult) == PGRES_COMMAND_OK;
    PQclear(pResult);
    if (!ok) throw std::runtime_error(std::string(sql) + ": " + PQerrorMessage(m_pConnection));
}

void ServerReader::Read(const std::vector<CurveTag>& tags, std::int64_t startSeconds, std::int64_t intervalSeconds,
                        std::int64_t count, bench::FloatGrid& rGrid) {
    rGrid.Reset(count, static_cast<std::int64_t>(tags.size()));
    // Repeatable read keeps one snapshot for all tags; at PostgreSQL's default level each
    // statement would see its own.
    Run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    for (std::size_t t = 0; t < tags.size(); ++t) {
        // Tag id, first observation and last observation, the times in milliseconds. With start
        // 1700000030, interval 60 and count 3, the last is 1700000150000. That bound lets the
        // query end with the one sample beyond it, which interpolation needs.
        const std::int64_t values[] = {static_cast<std::int64_t>(htobe64(static_cast<std::uint64_t>(tags[t].id))),
                                       static_cast<std::int64_t>(htobe64(static_cast<std::uint64_t>(startSeconds * 1000))),
                                       static_cast<std::int64_t>(htobe64(static_cast<std::uint64_t>(
                                           (startSeconds + (count - 1) * intervalSeconds) * 1000)))};
        const char* pValues[] = {reinterpret_cast<const char*>(&values[0]), reinterpret_cast<const char*>(&values[1]),
                                 reinterpret_cast<const char*>(&values[2])};
        // Binary parameters need explicit lengths, as they are not null-terminated text.
        const int lengths[] = {8, 8, 8};
        const int formats[] = {1, 1, 1};
        PGresult* pResult = PQexecPrepared(m_pConnection, "samples", 3, pValues, lengths, formats, 1);
        if (PQresultStatus(pResult) != PGRES_TUPLES_OK) {
            PQclear(pResult);
            throw std::runtime_error(std::string("reading samples: ") + PQerrorMessage(m_pConnection));
        }
        const int rows = PQntuples(pResult);
        int row = 0;
        FillColumn(rGrid, static_cast<std::int64_t>(t), tags[t].step, startSeconds, intervalSeconds,
                   [&](CurveSample& rSample) {
                       // Rows are passed on in result order, and FillColumn relies on that being
                       // time order.
                       if (row >= rows) return false;
                       rSample.ms = BigEndian64(PQgetvalue(pResult, row, 0));
                       rSample.value = BigEndianDouble(PQgetvalue(pResult, row, 1));
                       ++row;
                       return true;
                   });
        // PQgetvalue points into the result, so it is freed only after FillColumn has consumed the
        // rows.
        PQclear(pResult);
    }
    Run("COMMIT");
}

}  // namespace threadcurve
