// Historical reads through the plug-in against the direct program, on the
// same file, with the results compared bit for bit once per shape.
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "bench/PluginDriver.h"
#include "bench/Report.h"
#include "bench/Sections.h"

namespace bench {

namespace {

// One row of the table. The target is only printed beside the measured ratio and is never compared
// with it.
struct HistoricalCase {
    std::string name;
    unsigned int node;  // 0 dense, 1 sparse
    std::size_t tags;
    std::int64_t points;
    std::string target;
};

// Checks one shape, times it, then counts its page faults, in that order. The comparison comes
// first, so a shape whose values differ throws before its row is printed.
void RunCase(const Options& options, const PluginDriver& driver, kelbo2_connection_struct* hConnection,
             DirectReader& rDirect, const HistoricalCase& c) {
    std::vector<kelbo2_tag_struct*> tags = driver.TagsOf(hConnection, c.node);
    std::vector<DirectTag> directTags = rDirect.TagsOf(c.node == 0 ? "Dense" : "Sparse");
    // Tested before the two resizes, because resize on a shorter list would pad it with null
    // handles instead of failing.
    if (tags.size() < c.tags || directTags.size() < c.tags) throw std::runtime_error("the file has too few tags");
    tags.resize(c.tags);
    directTags.resize(c.tags);

    // The length of this vector is what tells ReadHistorical how many observations to ask for.
    std::vector<kelbo2_vector_struct*> vectors(static_cast<std::size_t>(c.points));
    FloatGrid grid;
    driver.ReadHistorical(hConnection, tags, kFirstObservationSeconds, kObservationSeconds, vectors);
    rDirect.ReadHistorical(directTags, kFirstObservationSeconds, kObservationSeconds, c.points, grid);
    const std::string difference = FirstDifference(driver.ToGrid(vectors), grid);
    // Freed before the throw, so the handles are released on a mismatch too and the timed reads
    // start with an empty list.
    driver.FreeAll(vectors);
    if (!difference.empty()) throw std::runtime_error(c.name + ": the plug-in's values differ: " + difference);

    // A side that options.only leaves out is still called, but its lambda does nothing. Its median
    // is then close to zero, and the ratio in the row says nothing about the two programs.
    const auto [pluginNs, directNs] = InterleavedMedians(
        options.repetitions,
        [&] {
            if (options.Runs("plugin")) {
                driver.ReadHistorical(hConnection, tags, kFirstObservationSeconds, kObservationSeconds, vectors);
            }
        },
        [&] {
            if (options.Runs("reference")) {
                rDirect.ReadHistorical(directTags, kFirstObservationSeconds, kObservationSeconds, c.points, grid);
            }
        },
        [&] { driver.FreeAll(vectors); });
    // The page faults of one more read each, after the timed ones.
    const std::int64_t faultsBefore = MinorFaults();
    // This read and the direct one below run whatever options.only says. Freeing the vectors falls
    // inside the counted span as well.
    driver.ReadHistorical(hConnection, tags, kFirstObservationSeconds, kObservationSeconds, vectors);
    driver.FreeAll(vectors);
    const std::int64_t pluginFaults = MinorFaults() - faultsBefore;
    rDirect.ReadHistorical(directTags, kFirstObservationSeconds, kObservationSeconds, c.points, grid);
    // The counter only grows, so the plug-in's share is taken off as well. With 1000 faults
    // before, 1400 after the plug-in and 1450 after the direct read, the shares are 400 and 50.
    const std::int64_t directFaults = MinorFaults() - faultsBefore - pluginFaults;
    // Dividing by the cells makes shapes comparable: 5 ms for 100 tags and 1000 points is 50 ns
    // per cell.
    const double cells = static_cast<double>(c.tags) * static_cast<double>(c.points);
    PrintRow(c.name, Duration(pluginNs), Duration(directNs), Ratio(pluginNs, directNs),
             Fixed(pluginNs / cells, 1) + " ns per cell (direct " + Fixed(directNs / cells, 1) + "); " +
                 std::to_string(pluginFaults) + " page faults per read (direct " + std::to_string(directFaults) + ")",
             c.target);
}

}  // namespace

void RunHistorical(const Options& options) {
    const SamplesShape& shape = options.shapes.samples;
    const std::string file = SamplesFile(options.dataFolder, shape);
    const auto dense = static_cast<std::size_t>(shape.denseTags);
    const auto points = static_cast<std::int64_t>(shape.points);
    // The two dense cases cover the same number of cells when both counts divide by ten. With 1000
    // tags and 10000 points they read 100 × 10000 and 1000 × 1000, a million each, so a difference
    // per cell comes from the shape.
    const std::vector<HistoricalCase> cases = {
        {"historical read, " + std::to_string(dense / 10) + " tags × " + std::to_string(points) + " points, dense", 0,
         dense / 10, points, "≤ 1.2×"},
        {"historical read, " + std::to_string(dense) + " tags × " + std::to_string(points / 10) + " points, dense", 0,
         dense, points / 10, "≤ 1.2×"},
        {"historical read, " + std::to_string(shape.sparseTags) + " tags × " + std::to_string(points) +
             " points, one sample per 10",
         1, static_cast<std::size_t>(shape.sparseTags), points, "≤ 1.5×"},
    };
    // One connection and one direct reader serve all the cases, so opening the file is in none of
    // the times.
    PluginDriver driver(options.pluginPath);
    kelbo2_connection_struct* hConnection = driver.Open(file);
    DirectReader direct(file);
    for (const HistoricalCase& c : cases) RunCase(options, driver, hConnection, direct, c);
    driver.Close(hConnection);
}

}  // namespace bench
