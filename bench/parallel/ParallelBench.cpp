// kelbo-bench-parallel: the dense historical read of the samples file (1,000
// tags x 10,000 points in full) through the plug-in with ParallelReads=N for
// N = 1, 2, 4, 8, each against the single-threaded direct program on the
// same file, medians of interleaved repetitions.  The values of every
// connection are compared bit for bit with the direct program's first.
//   kelbo-bench-parallel --data DIR --plugin FILE [--small] [--repetitions N] [--least N] [--most N]
//                        [--only plugin|reference]
// Prints rows of the markdown table that scripts/bench.sh prints.  --least
// and --most bound the ParallelReads measured; --only times one side alone,
// for a profiler.
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchData.h"
#include "bench/DirectReader.h"
#include "bench/Measure.h"
#include "bench/PluginDriver.h"
#include "bench/Report.h"

namespace {

struct Options {
    std::string dataFolder;
    std::string pluginPath;
    bench::DataShapes shapes = bench::FullShapes();
    int repetitions = 5;
    int least = 1;  // the ParallelReads measured, doubling from least to most
    int most = 8;
    std::string only;
    // Without --only both sides run; otherwise just the side whose name matches exactly.
    bool Runs(const char* side) const { return only.empty() || only == side; }
};

// An option that needs a value matches only when another argument follows, so a trailing "--least"
// is reported as unknown. A repeated option overrides the earlier one, and text that is no number
// makes std::stoi throw, which main reports.
Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--small") {
            options.shapes = bench::SmallShapes();
        } else if (argument == "--data" && hasValue) {
            options.dataFolder = argv[++i];
        } else if (argument == "--plugin" && hasValue) {
            options.pluginPath = argv[++i];
        } else if (argument == "--repetitions" && hasValue) {
            options.repetitions = std::stoi(argv[++i]);
        } else if (argument == "--least" && hasValue) {
            options.least = std::stoi(argv[++i]);
        } else if (argument == "--most" && hasValue) {
            options.most = std::stoi(argv[++i]);
        } else if (argument == "--only" && hasValue) {
            options.only = argv[++i];
        } else {
            throw std::invalid_argument("unknown argument " + argument);
        }
    }
    if (options.dataFolder.empty()) throw std::invalid_argument("--data DIR is required");
    return options;
}

// ParallelReads is part of the configuration string, so each setting measured needs a connection
// of its own. The caller closes the handle.
kelbo2_connection_struct* OpenWith(const bench::PluginDriver& driver, const std::string& file, int parallelReads) {
    const std::string configuration =
        bench::PluginConfiguration(file) + ";ParallelReads=" + std::to_string(parallelReads);
    kelbo2_connection_struct* hConnection = nullptr;
    if (driver.Api().connectionOpen(configuration.c_str(), &hConnection) != KELBO2_STATUS_OK) {
        throw std::runtime_error("kelbo2_connectionOpen failed for " + configuration);
    }
    return hConnection;
}

void Run(const Options& options) {
    // Must come before the driver and the direct reader, which work on the samples file this puts
    // in place.
    bench::WriteMissingFiles(options.dataFolder, options.shapes);
    const bench::SamplesShape& shape = options.shapes.samples;
    const std::string file = bench::SamplesFile(options.dataFolder, shape);
    const auto tagCount = static_cast<std::size_t>(shape.denseTags);
    const auto points = static_cast<std::int64_t>(shape.points);

    bench::PluginDriver driver(options.pluginPath);
    bench::DirectReader direct(file);
    std::vector<bench::DirectTag> directTags = direct.TagsOf("Dense");
    bench::FloatGrid expected;
    // Read once, before the loop, as the reference for every ParallelReads value. The timed direct
    // reads go into a separate grid and leave this one untouched.
    direct.ReadHistorical(directTags, bench::kFirstObservationSeconds, bench::kObservationSeconds, points, expected);

    const std::string work = "historical read, " + std::to_string(tagCount) + " tags × " + std::to_string(points) +
                             " points, dense, ParallelReads=";
    // Doubles from least while not above most: 1 to 8 gives 1, 2, 4, 8, and 3 to 8 gives 3, 6. The
    // lower bound of 1 matters because doubling zero would never end the loop.
    for (int sessions = std::max(options.least, 1); sessions <= options.most; sessions *= 2) {
        kelbo2_connection_struct* hConnection = OpenWith(driver, file, sessions);
        std::vector<kelbo2_tag_struct*> tags = driver.TagsOf(hConnection, 0);
        if (tags.size() < tagCount) throw std::runtime_error("the file has too few tags");
        // The connection may list more tags than the dense ones; cutting to tagCount gives the
        // plug-in's grid the same width as the expected one.
        tags.resize(tagCount);
        // One handle per point, not per tag: 10,000 for the full shape. The same slots are filled
        // and freed again by each read.
        std::vector<kelbo2_vector_struct*> vectors(static_cast<std::size_t>(points));
        // The first read also opens the helpers' sessions; it is not timed.
        driver.ReadHistorical(hConnection, tags, bench::kFirstObservationSeconds, bench::kObservationSeconds, vectors);
        // The values are copied into a grid and compared while the vectors still live. The
        // difference is kept as text, so the vectors can be freed before the throw.
        const std::string difference = bench::FirstDifference(driver.ToGrid(vectors), expected);
        driver.FreeAll(vectors);
        if (!difference.empty()) {
            throw std::runtime_error("ParallelReads=" + std::to_string(sessions) +
                                     ": the plug-in's values differ: " + difference);
        }
        bench::FloatGrid grid;
        // Both reads use the same tags, start, interval and number of points, so the medians
        // compare equal work. The last callback frees the vectors a plug-in read has filled,
        // keeping that out of the read's own callback. With --only, the other side's callback
        // returns at once, so its duration and the ratio do not describe a read.
        const auto [pluginNs, directNs] = bench::InterleavedMedians(
            options.repetitions,
            [&] {
                if (!options.Runs("plugin")) return;
                driver.ReadHistorical(hConnection, tags, bench::kFirstObservationSeconds, bench::kObservationSeconds,
                                      vectors);
            },
            [&] {
                if (!options.Runs("reference")) return;
                direct.ReadHistorical(directTags, bench::kFirstObservationSeconds, bench::kObservationSeconds, points,
                                      grid);
            },
            [&] { driver.FreeAll(vectors); });
        // Cells are tags times points: 1,000 × 10,000 is 10 million, so a median of 50 ms comes to
        // 5.0 ns per cell.
        const double cells = static_cast<double>(tagCount) * static_cast<double>(points);
        // The last column carries a limit for the ratio only in the row for 8 sessions; the other
        // rows leave it empty.
        bench::PrintRow(work + std::to_string(sessions), bench::Duration(pluginNs), bench::Duration(directNs),
                        bench::Ratio(pluginNs, directNs),
                        bench::Fixed(pluginNs / cells, 1) + " ns per cell (direct, one thread: " +
                            bench::Fixed(directNs / cells, 1) + ")",
                        sessions == 8 ? "≤ 0.3×" : "");
        // Closed before the next setting opens, so the sessions of one connection do not compete
        // with those of another.
        driver.Close(hConnection);
    }
    cpu_set_t processors;
    CPU_ZERO(&processors);
    // Counts the processors the scheduler lets this process use, which can be fewer than the
    // machine has, for instance under taskset. The rows above need this number to be read
    // properly, as more sessions than processors cannot all run at once. It prints -1 when the
    // call fails.
    const int usable = sched_getaffinity(0, sizeof processors, &processors) == 0 ? CPU_COUNT(&processors) : -1;
    std::printf("(%d processors for the process)\n", usable);
}

}  // namespace

// Errors from parsing, opening, reading and the value comparison all arrive here as exceptions and
// give exit code 1, so a calling script can tell a failed run from a finished one.
int main(int argc, char** argv) {
    try {
        Run(ParseOptions(argc, argv));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelbo-bench-parallel: %s\n", e.what());
        return 1;
    }
}
