// The sections of the benchmark table; each runs on its own, so the script can
// run one per process where a section must start from a fresh heap.
#pragma once

#include <cstdint>
#include <string>

#include "bench/BenchData.h"

namespace bench {

struct Options {
    std::string dataFolder;
    std::string pluginPath;
    DataShapes shapes;
    int repetitions = 5;
    // The cells of the memory section's read.
    std::int64_t cells = 1'000'000;
    // "plugin" or "reference" times that side alone, for a profile of it;
    // empty times both.
    std::string only;
    bool Runs(const char* side) const { return only.empty() || only == side; }
};

// Historical reads, dense and sparse, against the direct program.
void RunHistorical(const Options& options);
// The current read of the tree file's sampled tags, against one statement.
void RunCurrent(const Options& options);
// The open of the tree file against a direct load, and the bridge's own share
// of it against the access library's open alone.
void RunOpen(const Options& options);
// Memory held per cell while a read of options.cells cells is in flight,
// what stays resident once its vectors are freed, and the peak of a second
// identical read.
void RunMemory(const Options& options);
// Historical reads on 1 to 32 threads at once through 16 connections, and
// through one, against as many direct readers as threads.
void RunThreads(const Options& options);
// The conversion of value arrays into cells, and kelbo2_vectorGetFloat.
void RunCells(const Options& options);

}  // namespace bench
