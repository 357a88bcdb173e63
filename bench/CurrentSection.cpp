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
    const std::vector<kelbo2_tag_struct*> tags =
        driver.FirstTags(hConnection, static_cast<std::size_t>(shape.sampledTags));
    DirectReader reference(file);

    // Tag ids follow the walk, so the sampled tags are ids 1 to sampledTags.
    FloatGrid grid;
    kelbo2_vector_struct* hVector = driver.ReadCurrent(hConnection, tags);
    reference.ReadCurrent(1, shape.sampledTags, grid);
    const std::string difference = FirstDifference(driver.ToGrid({hVector}), grid);
    driver.Api().vectorFree(hVector);
    if (!difference.empty()) throw std::runtime_error("current read: the plug-in's values differ: " + difference);

    // A turn is a host's loop: the read, a walk over every cell, the free.
    volatile double sink = 0;
    const auto [plugin, direct] = Interleaved(
        options.repetitions,
        [&] {
            if (!options.Runs("plugin")) return;
            hVector = driver.ReadCurrent(hConnection, tags);
            sink = sink + driver.Walk({hVector});
            driver.Api().vectorFree(hVector);
        },
        [&] {
            if (!options.Runs("reference")) return;
            reference.ReadCurrent(1, shape.sampledTags, grid);
            sink = sink + grid.Walk();
            grid.Release();
        });
    PrintRow("current read of " + std::to_string(shape.sampledTags) + " tags, against one statement",
             Duration(plugin.ns), Duration(direct.ns), Ratio(plugin.ns, direct.ns),
             Duration(plugin.ns / shape.sampledTags) + " per tag (direct " +
                 Duration(direct.ns / shape.sampledTags) + "); " + Fixed(plugin.faults, 0) +
                 " page faults per read (direct " + Fixed(direct.faults, 0) + ")",
             "≤ 1.1×");
    driver.Close(hConnection);
}

}  // namespace bench
