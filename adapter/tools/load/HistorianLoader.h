// Copies a historian file into a PostgreSQL database: the schema of
// adapter/postgres/schema/, then every table with COPY, in one transaction,
// so a failed load leaves the database as it was.
#pragma once

#include <cstdint>
#include <string>

#include "adapter/core/PlantCounts.h"

namespace load {

struct LoadCounts : historian::PlantCounts {
    std::int64_t partitions = 0;
};

// `conninfo` is a libpq connection string or URI.  The database must hold no
// historian yet.  Values are stored by their tag's type, read as the file
// backend reads them, so both answer every read alike.  Throws a runtime
// exception whose message says what failed, passwords masked.
LoadCounts LoadHistorian(const std::string& historianFile, const std::string& conninfo);

}  // namespace load
