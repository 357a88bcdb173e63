// The sample plant: a deterministic historian file with two areas of units
// (reactors with batches, cooling water, a tank farm, a boiler, waste water),
// a few hundred tags of every value type and minute samples over some days.
#pragma once

#include <cstdint>
#include <string>

#include "adapter/tools/generate-plant/HistorianWriter.h"

namespace plant {

struct PlantOptions {
    std::uint64_t seed = 1;
    int days = 7;
    // The time of the last sample, in milliseconds: 2026-12-01T00:00:00Z.
    std::int64_t end = 1'796'083'200'000;
    // One area with one reactor and the cooling water, two sensors per unit
    // and samples every ten minutes: a file of a few thousand samples.
    bool small = false;
};

// Writes the plant to `path`, replacing any file there; returns the counts.
WriteCounts GeneratePlant(const std::string& path, const PlantOptions& options);

}  // namespace plant
