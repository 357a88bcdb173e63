// Copies a historian file into a PostgreSQL database: the schema of
// adapter/postgres/schema/, then every table with COPY, in one transaction,
// so a failed load leaves the database as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "adapter/core/PlantCounts.h"

namespace load {

struct LoadCounts : historian::PlantCounts {
    std::int64_t partitions = 0;
    // Names and string values stored as the file backend presents them
    // rather than as the file's bytes (ill-formed UTF-8, zero bytes).
    std::int64_t changedNames = 0;
    std::int64_t changedValues = 0;
};

// Where the loader reports each text it changes, one line each.
using Notice = std::function<void(const std::string&)>;
// To standard error, as "kelbo-load: ...".
void PrintNotice(const std::string& message);

// `conninfo` is a libpq connection string or URI.  The database must hold no
// historian yet.  Values are stored by their tag's type, read as the file
// backend reads them, so both answer every read alike: a name or text that
// is not well-formed UTF-8 is stored as the file backend decodes it, a name
// up to its first zero byte (as a host gets it), and each changed name is
// reported to `notice` with its row.  Times are stored as they are where a
// timestamptz holds them (TimeMap).  Throws a runtime exception whose
// message says what failed, passwords masked.
LoadCounts LoadHistorian(const std::string& historianFile, const std::string& conninfo,
                         const Notice& notice = PrintNotice);

}  // namespace load
