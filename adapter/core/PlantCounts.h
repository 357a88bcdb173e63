// How much a plant holds, counted: what the tools print when they write,
// load or describe one.
#pragma once

#include <cstdint>

namespace historian {

struct PlantCounts {
    std::int64_t nodes = 0;
    std::int64_t tags = 0;
    std::int64_t samples = 0;
    std::int64_t batches = 0;
    std::int64_t runningBatches = 0;
    std::int64_t batchValues = 0;
};

}  // namespace historian
