// Copies a historian file into a PostgreSQL database: the schema of
// adapter/postgres/schema/, then every table with COPY, in one transaction,
// so a failed load leaves the database as it was.
#pragma once

#include <cstdint>
#include <string>

namespace load {

struct LoadCounts {
    std::int64_t nodes = 0;
    std::int64_t tags = 0;
    std::int64_t samples = 0;
    std::int64_t batches = 0;
    std::int64_t batchValues = 0;
    std::int64_t partitions = 0;
};

// `conninfo` is a libpq connection string or URI.  The database must hold no
// historian yet.  Values are stored by their tag's type, read as the file
// backend reads them, so both answer every read alike.  Throws a runtime
// exception whose message says what failed, passwords masked.
LoadCounts LoadHistorian(const std::string& historianFile, const std::string& conninfo);

}  // namespace load
