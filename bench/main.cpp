// kelbo-bench: the plug-in against the direct program, section by section.
//   kelbo-bench SECTION --data DIR --plugin FILE [--small] [--repetitions N] [--cells N]
// SECTION is data, historical, current, open, memory, threads or cells; "data" writes
// the files the others read, once.  Each other section prints its rows of
// the markdown table that scripts/bench.sh assembles.  --only times one side
// of the historical, current and threaded reads alone, for a profiler; --cells sets the size of the
// memory section's read.
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>

#include "bench/Sections.h"

namespace {

bench::Options ParseOptions(int argc, char** argv) {
    bench::Options options;
    options.shapes = bench::FullShapes();
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--small") {
            options.shapes = bench::SmallShapes();
        } else if (argument == "--data" && hasValue) {
            options.dataFolder = argv[++i];
        } else if (argument == "--plugin" && hasValue) {
            options.pluginPath = argv[++i];
        } else if (argument == "--only" && hasValue) {
            options.only = argv[++i];
        } else if (argument == "--cells" && hasValue) {
            options.cells = std::stoll(argv[++i]);
        } else if (argument == "--repetitions" && hasValue) {
            options.repetitions = std::stoi(argv[++i]);
        } else {
            throw std::invalid_argument("unknown argument " + argument);
        }
    }
    if (options.dataFolder.empty()) throw std::invalid_argument("--data DIR is required");
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const std::map<std::string, void (*)(const bench::Options&)> sections = {
        {"data", [](const bench::Options& o) { bench::WriteMissingFiles(o.dataFolder, o.shapes); }},
        {"historical", bench::RunHistorical},
        {"current", bench::RunCurrent},
        {"open", bench::RunOpen},
        {"memory", bench::RunMemory},
        {"cells", bench::RunCells},
        {"threads", bench::RunThreads},
    };
    try {
        if (argc < 2 || sections.count(argv[1]) == 0) {
            std::fprintf(stderr,
                         "usage: kelbo-bench data|historical|current|open|memory|threads|cells --data DIR "
                         "--plugin FILE [--small] [--repetitions N] [--cells N] [--only plugin|reference]\n");
            return 2;
        }
        sections.at(argv[1])(ParseOptions(argc, argv));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelbo-bench %s: %s\n", argv[1], e.what());
        return 1;
    }
}
