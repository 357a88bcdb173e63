// The memory that an open connection holds for a tree of one long chain of
// nodes: the plug-in is loaded from $KELBO_PLUGIN_DIR as a host loads it, a
// chain historian is written for each depth, and the resident memory of the
// process and the heap it holds are read before and after the open.  Memory per node should stay
// flat as the depth grows.  A second figure gives the top node a long name,
// which every node below it once copied into a path of its own.
//   KELBO_PLUGIN_DIR=build/plugin build/bench/kelbo_tree_memory [DEPTH...]
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "tests/integration/HistorianFixture.h"
#include "tests/integration/PluginFunctions.h"

namespace {

std::string ChainSql(int depth, std::size_t topNameBytes) {
    return "WITH RECURSIVE chain(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM chain WHERE i < " +
           std::to_string(depth) +
           ") INSERT INTO nodes SELECT i, CASE WHEN i = 1 THEN NULL ELSE i - 1 END, 0, "
           "CASE WHEN i = 1 THEN printf('%." + std::to_string(topNameBytes) + "c', 'x') ELSE 'node' || i END FROM chain;";
}

struct Case {
    int depth;
    std::size_t topNameBytes;
    std::string database;
};

struct Measure {
    long peak = -1;  // resident KiB: the most the open needed at once
    long held = -1;  // heap bytes that the open connection keeps
};

// Resident kilobytes that the open needs, measured in a process of its own
// so that memory freed by an earlier case cannot be reused unseen.
Measure MeasureOpen(const Case& c) {
    int channel[2];
    if (pipe(channel) != 0) return Measure{};
    const pid_t child = fork();
    if (child == 0) {
        const endtoend::PluginFunctions& f = endtoend::Plugin();
        f.initialize();
        const std::string configuration = "Database=" + c.database;
        const long before = bench::PeakResident() / 1024;
        const long heapBefore = bench::HeapInUse();
        kelbo2_connection_struct* hConnection = nullptr;
        Measure measure;
        if (f.connectionOpen(configuration.c_str(), &hConnection) == KELBO2_STATUS_OK) {
            measure.peak = bench::PeakResident() / 1024 - before;
            measure.held = bench::HeapInUse() - heapBefore;
            f.connectionClose(hConnection);
        }
        if (write(channel[1], &measure, sizeof measure) != sizeof measure) _exit(1);
        _exit(0);
    }
    close(channel[1]);
    Measure measure;
    if (read(channel[0], &measure, sizeof measure) != sizeof measure) measure = Measure{};
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return measure;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> depths;
    for (int i = 1; i < argc; ++i) depths.push_back(std::atoi(argv[i]));
    if (depths.empty()) depths = {12500, 25000, 50000, 100000, 200000};
    endtoend::TempDirectory directory;
    std::vector<Case> cases;
    for (int depth : depths) cases.push_back({depth, 4, {}});
    for (int depth : {10, 20, 40}) cases.push_back({depth, std::size_t{10} << 20, {}});
    for (Case& c : cases) {
        c.database = directory.File("chain-" + std::to_string(c.depth) + "-" + std::to_string(c.topNameBytes) + ".db");
        endtoend::RunSql(c.database, endtoend::ReadTextFile(KELBO_SCHEMA_SQL_FILE) + ChainSql(c.depth, c.topNameBytes));
    }
    std::printf("%10s %12s %14s %14s %14s\n", "depth", "top name", "peak RSS KiB", "held heap KiB",
                "held B/node");
    for (const Case& c : cases) {
        const Measure measure = MeasureOpen(c);
        std::printf("%10d %12zu %14ld %14ld %14.0f\n", c.depth, c.topNameBytes, measure.peak, measure.held / 1024,
                    static_cast<double>(measure.held) / c.depth);
    }
    return 0;
}
