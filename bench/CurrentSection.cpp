// The current read of many tags through the plug-in against one statement
// that answers all of them.
#include <stdexcept>

#include "bench/Measure.h"
#include "bench/PluginDriver.h"
#include "bench/Report.h"
#include "bench/Sections.h"

namespace bench {

void RunCurrent(const Options& options) {
    const TreeShape& shape = options.shapes.tree;
    const std::string file = TreeFile(options.dataFolder, shape);
    PluginDriver driver(options.pluginPath);
    kelbo2_connection_struct* hConnection = driver.Open(file);
    // Only tags with samples are read, so that every column has a value to compare.
    const std::vector<kelbo2_tag_struct*> tags =
        driver.FirstTags(hConnection, static_cast<std::size_t>(shape.sampledTags));
    DirectReader direct(file);

    // Tag ids follow the walk, so the sampled tags are ids 1 to sampledTags.
    FloatGrid grid;
    kelbo2_vector_struct* hVector = driver.ReadCurrent(hConnection, tags);
    direct.ReadCurrent(1, shape.sampledTags, grid);
    // Both sides must give the same single row, bit for bit, before their times are worth
    // comparing.
    const std::string difference = FirstDifference(driver.ToGrid({hVector}), grid);
    // Freed ahead of the check below, so that the vector is released even when that throws.
    driver.Api().vectorFree(hVector);
    if (!difference.empty()) throw std::runtime_error("current read: the plug-in's values differ: " + difference);

    const auto [pluginNs, directNs] = InterleavedMedians(
        options.repetitions, [&] { hVector = driver.ReadCurrent(hConnection, tags); },
        [&] { direct.ReadCurrent(1, shape.sampledTags, grid); },
        [&] {
            // Freeing stands apart from the read, so the first function holds nothing but the read
            // itself.
            driver.Api().vectorFree(hVector);
            hVector = nullptr;
        });
    // Both times cover all the tags, so the division gives the cost of one: 50 ms for 100,000 tags
    // are 500 ns each.
    PrintRow(
        "current read of " + std::to_string(shape.sampledTags) + " tags, against one statement", Duration(pluginNs),
        Duration(directNs), Ratio(pluginNs, directNs),
        Duration(pluginNs / shape.sampledTags) + " per tag (direct " + Duration(directNs / shape.sampledTags) + ")",
        "≤ 1.2×");
    driver.Close(hConnection);
}

}  // namespace bench
