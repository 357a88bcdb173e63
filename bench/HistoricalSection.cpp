// Historical reads through the plug-in against the direct program, on the
// same file, with the results compared bit for bit once per shape.  Each
// side is timed as a host runs it: read, walk every cell, free, with the
// heap's free memory given back between turns.
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "bench/PluginDriver.h"
#include "bench/Report.h"
#include "bench/Sections.h"

namespace bench {

namespace {

// One shape of read: the first `tags` tags of a top-level node at `points` observations. `target`
// is text for the printed row and decides nothing in RunCase.
struct HistoricalCase {
    std::string name;
    unsigned int node;  // 0 dense, 1 sparse
    std::size_t tags;
    std::int64_t points;
    std::string target;
};

// Compares the two sides' values once, untimed, and throws on a difference, so no row is printed
// for reads that disagree. Only then are the turns timed, reusing `vectors` and `grid`.
void RunCase(const Options& options, const PluginDriver& driver, kelbo2_connection_struct* hConnection,
             DirectReader& rDirect, const HistoricalCase& c) {
    std::vector<kelbo2_tag_struct*> tags = driver.TagsOf(hConnection, c.node);
    std::vector<DirectTag> directTags = rDirect.TagsOf(c.node == 0 ? "Dense" : "Sparse");
    // Checked before the resizes, which would otherwise pad a short list with null tag handles.
    if (tags.size() < c.tags || directTags.size() < c.tags) throw std::runtime_error("the file has too few tags");
    tags.resize(c.tags);
    directTags.resize(c.tags);

    // The size matters: PluginDriver::ReadHistorical takes the number of observations from it.
    std::vector<kelbo2_vector_struct*> vectors(static_cast<std::size_t>(c.points));
    FloatGrid grid;
    driver.ReadHistorical(hConnection, tags, kFirstObservationSeconds, kObservationSeconds, vectors);
    rDirect.ReadHistorical(directTags, kFirstObservationSeconds, kObservationSeconds, c.points, grid);
    // ToGrid copies the floats out, so the vectors can be freed before the result is judged and
    // are not left behind by the throw.
    const std::string difference = FirstDifference(driver.ToGrid(vectors), grid);
    driver.FreeAll(vectors);
    if (!difference.empty()) throw std::runtime_error(c.name + ": the plug-in's values differ: " + difference);

    // A turn is a host's loop: the read, a walk over every cell, the free.
    PhaseTimes pluginPhases;
    PhaseTimes directPhases;
    // Volatile, so that the compiler has to keep the walks whose sums end up here.
    volatile double sink = 0;
    const auto [plugin, direct] = Interleaved(
        options.repetitions,
        [&] {
            // A side that is switched off still has its turns counted, each nearly empty. Its
            // phases stay without entries, and Median gives 0 for those.
            if (!options.Runs("plugin")) return;
            pluginPhases.Turn(
                [&] { driver.ReadHistorical(hConnection, tags, kFirstObservationSeconds, kObservationSeconds, vectors); },
                [&] { sink = sink + driver.Walk(vectors); }, [&] { driver.FreeAll(vectors); });
        },
        [&] {
            if (!options.Runs("reference")) return;
            directPhases.Turn(
                [&] {
                    rDirect.ReadHistorical(directTags, kFirstObservationSeconds, kObservationSeconds, c.points, grid);
                },
                [&] { sink = sink + grid.Walk(); }, [&] { grid.Release(); });
        });
    // Turns a phase's time into a cost per cell: 100 tags at 1000 points are 100000 cells, so a
    // read of 1 ms is 10 ns per cell.
    const double cells = static_cast<double>(c.tags) * static_cast<double>(c.points);
    PrintRow(c.name, Duration(plugin.ns), Duration(direct.ns), Ratio(plugin.ns, direct.ns),
             "per cell " + pluginPhases.PerCell(cells) + " (direct " + directPhases.PerCell(cells) + "); " +
                 Fixed(plugin.faults, 0) + " page faults per read (direct " + Fixed(direct.faults, 0) + ")",
             c.target);
}

}  // namespace

void RunHistorical(const Options& options) {
    const SamplesShape& shape = options.shapes.samples;
    const std::string file = SamplesFile(options.dataFolder, shape);
    const auto dense = static_cast<std::size_t>(shape.denseTags);
    const auto points = static_cast<std::int64_t>(shape.points);
    // The two dense shapes hold about the same number of cells, one long and one wide: 1000 tags
    // and 10000 points give 100 × 10000 and 1000 × 1000. The divisions drop any remainder.
    const std::vector<HistoricalCase> cases = {
        {"historical read, " + std::to_string(dense / 10) + " tags × " + std::to_string(points) + " points, dense", 0,
         dense / 10, points, "≤ 1.1×"},
        {"historical read, " + std::to_string(dense) + " tags × " + std::to_string(points / 10) + " points, dense", 0,
         dense, points / 10, "≤ 1.1×"},
        {"historical read, " + std::to_string(shape.sparseTags) + " tags × " + std::to_string(points) +
             " points, one sample per 10",
         1, static_cast<std::size_t>(shape.sparseTags), points, "≤ 1.3×"},
    };
    PluginDriver driver(options.pluginPath);
    kelbo2_connection_struct* hConnection = driver.Open(file);
    DirectReader direct(file);
    for (const HistoricalCase& c : cases) RunCase(options, driver, hConnection, direct, c);
    // Has to come before `driver` goes out of scope, because its destructor uninitializes the
    // plug-in.
    driver.Close(hConnection);
}

}  // namespace bench
