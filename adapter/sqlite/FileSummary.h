// What a historian file holds, counted, for the tools that describe it.
#pragma once

#include <cstdint>

#include "adapter/core/PlantCounts.h"
#include "adapter/sqlite/Database.h"

namespace historian::sqlite {

struct FileSummary : PlantCounts {
    bool hasSamples = false;
    std::int64_t firstSample = 0;  // milliseconds since the epoch
    std::int64_t lastSample = 0;

    static FileSummary Read(const Database& database);
};

}  // namespace historian::sqlite
