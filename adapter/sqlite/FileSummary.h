// What a historian file holds, counted, for the tools that describe it.
#pragma once

#include <cstdint>

#include "adapter/sqlite/Database.h"

namespace historian::sqlite {

struct FileSummary {
    std::int64_t nodes = 0;
    std::int64_t tags = 0;
    std::int64_t samples = 0;
    std::int64_t batches = 0;
    std::int64_t runningBatches = 0;
    std::int64_t batchValues = 0;
    bool hasSamples = false;
    std::int64_t firstSample = 0;  // milliseconds since the epoch
    std::int64_t lastSample = 0;

    static FileSummary Read(const Database& database);
};

}  // namespace historian::sqlite
