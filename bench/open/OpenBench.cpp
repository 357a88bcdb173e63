// kelbo-bench-open: the open of a large tree through the plug-in (loaded by
// path, kelbo2_connectionOpen) against the fair direct load (FairTreeLoad.h),
// and the access library module's own open beside them, which tells the
// module's share from the plug-in's mirror of the tree; then the time to the
// first value on that plant, against the direct program's.  Medians of
// interleaved repetitions; each connection is closed, and each direct tree
// freed, untimed.
//   kelbo-bench-open --data DIR --plugin FILE [--small] [--repetitions N]
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/ModuleBoundary.h"
#include "adapter/tools/generate-plant/HistorianWriter.h"
#include "bench/AdapterModule.h"
#include "bench/Measure.h"
#include "bench/open/FairFirstValues.h"
#include "bench/open/FairTreeLoad.h"
#include "tools/kelbo2/PathResolver.h"
#include "tools/kelbo2/PluginLibrary.h"

namespace openbench {
namespace {

using kelbo2cli::Check;

struct Shape {
    int topNodes;
    int childrenPerTop;
    int tagsPerNode;
    int Nodes() const { return topNodes * (1 + childrenPerTop); }
    long long Tags() const { return static_cast<long long>(Nodes()) * tagsPerNode; }
};

// The tags whose newest values the time to the first value reads: one under
// each of the first hundred top-level nodes, in one of its units, spread over
// the units and the tags' places.
struct FirstValueTag {
    int top;
    int child;
    int tag;
};

std::vector<FirstValueTag> FirstValueTags(const Shape& shape) {
    std::vector<FirstValueTag> tags;
    for (int n = 0; n < shape.topNodes && n < 100; ++n) {
        tags.push_back({n, n * 37 % shape.childrenPerTop, n * 53 % shape.tagsPerNode});
    }
    return tags;
}

std::string TopName(int top) { return "Anlage " + std::to_string(top); }
std::string UnitName(int top, int child) { return TopName(top) + " Einheit " + std::to_string(child); }
std::string TagName(int tag) { return "Messwert " + std::to_string(tag); }

std::vector<std::string> FirstValuePaths(const Shape& shape) {
    std::vector<std::string> paths;
    for (const FirstValueTag& t : FirstValueTags(shape)) {
        paths.push_back(TopName(t.top) + "/" + UnitName(t.top, t.child) + "/" + TagName(t.tag));
    }
    return paths;
}

// The newest value of the first-value tag under top-level node n.
double FirstValueOf(int top) { return top + 0.5; }

// Depth first, a node's tags before its children, as a plant is written; the
// first-value tags get two samples each.
std::string TreeFile(const std::string& folder, const Shape& shape) {
    const std::string path = folder + "/open-tree-" + std::to_string(shape.Nodes()) + "-" +
                             std::to_string(shape.Tags()) + "-first-values.db";
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) return path;
    std::fprintf(stderr, "writing %s\n", path.c_str());
    const std::vector<FirstValueTag> sampled = FirstValueTags(shape);
    plant::HistorianWriter writer(path);
    auto addNode = [&](std::optional<std::int64_t> parent, const std::string& name, int top, int child) {
        const std::int64_t node = writer.AddNode(parent, name);
        for (int t = 0; t < shape.tagsPerNode; ++t) {
            const std::int64_t tag = writer.AddTag(
                node, TagName(t), t % 3 == 0 ? historian::TagValueType::Double : historian::TagValueType::Float,
                t % 4 == 3);
            if (top < static_cast<int>(sampled.size()) && sampled[static_cast<std::size_t>(top)].child == child &&
                sampled[static_cast<std::size_t>(top)].tag == t) {
                writer.AddSample(tag, 1000, static_cast<double>(top));
                writer.AddSample(tag, 2000, FirstValueOf(top));
            }
        }
        return node;
    };
    for (int n = 0; n < shape.topNodes; ++n) {
        const std::int64_t top = addNode(std::nullopt, TopName(n), n, -1);
        for (int c = 0; c < shape.childrenPerTop; ++c) addNode(top, UnitName(n, c), n, c);
    }
    writer.Commit();
    return path;
}

std::string Ms(double ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", ns / 1e6);
    return text;
}

std::string Times(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", value);
    return text;
}

// The time to the first value as a host lives it: the open, the tags found by
// their paths through the exported functions (as the command-line host finds
// them), their current values read and walked, the vector freed; against the
// fair direct load, the same tags found in the loaded tree and their newest
// values read.  Both check the values, closing and freeing untimed.
void RunFirstValues(const kelbo2cli::Api& api, const std::string& file, const Shape& shape, int repetitions) {
    const std::string configuration = "Database=" + file + ";LogLevel=Error";
    const std::vector<std::string> paths = FirstValuePaths(shape);
    auto expect = [&](std::size_t i, double value) {
        if (value != static_cast<float>(FirstValueOf(static_cast<int>(i)))) {
            throw std::runtime_error("a wrong first value for " + paths[i]);
        }
    };
    kelbo2_connection_struct* hConnection = nullptr;
    FairTree tree;
    std::vector<double> pluginNs, directNs;
    auto plugin = [&] {
        const std::int64_t begin = bench::NowNs();
        Check(api.connectionOpen(configuration.c_str(), &hConnection), "kelbo2_connectionOpen");
        std::vector<kelbo2_tag_struct*> tags = kelbo2cli::PathResolver(api, hConnection).FindTags(paths);
        kelbo2_vector_struct* hValues = nullptr;
        Check(api.connectionReadCurrentData(hConnection, tags.data(), static_cast<unsigned int>(tags.size()), &hValues),
              "kelbo2_connectionReadCurrentData");
        for (unsigned int i = 0; i < tags.size(); ++i) {
            float fValue = NAN;
            Check(api.vectorGetFloat(hValues, i, &fValue), "kelbo2_vectorGetFloat");
            expect(i, fValue);
        }
        Check(api.vectorFree(hValues), "kelbo2_vectorFree");
        pluginNs.push_back(static_cast<double>(bench::NowNs() - begin));
        Check(api.connectionClose(hConnection), "kelbo2_connectionClose");
    };
    auto direct = [&] {
        const std::int64_t begin = bench::NowNs();
        tree = LoadFairTree(file);
        const std::vector<double> values = ReadFirstValues(file, tree, paths);
        for (std::size_t i = 0; i < values.size(); ++i) expect(i, static_cast<float>(values[i]));
        directNs.push_back(static_cast<double>(bench::NowNs() - begin));
        tree = FairTree();
    };
    plugin();
    direct();
    pluginNs.clear(), directNs.clear();
    for (int r = 0; r < repetitions; ++r) {
        if (r % 2 == 0) {
            plugin(), direct();
        } else {
            direct(), plugin();
        }
    }
    const double p = bench::Median(pluginNs);
    const double d = bench::Median(directNs);
    std::printf("| time to the first value: the open, then %zu tags found by their paths and read | %s | %s | |\n",
                paths.size(), Ms(p).c_str(), Times(p / d).c_str());
    std::printf("| fair direct load, then the same tags found in it and read | %s | 1.00x | |\n", Ms(d).c_str());
}

void Run(const std::string& folder, const std::string& pluginPath, const Shape& shape, int repetitions) {
    const std::string file = TreeFile(folder, shape);
    const std::string configuration = "Database=" + file + ";LogLevel=Error";
    kelbo2cli::PluginLibrary library(pluginPath);
    const kelbo2cli::Api& api = library.Functions();
    Check(api.initialize(), "kelbo2_initialize");
    const orvid::ModuleDescriptor& module = bench::AdapterModule(pluginPath);
    const runtime::String moduleConfiguration = runtime::String::FromUtf8(configuration);

    kelbo2_connection_struct* hConnection = nullptr;
    runtime::Ref<orvid::IConnection> hModule;
    FairTree tree;
    std::vector<double> pluginNs, moduleNs, directNs;
    std::vector<double> pluginFaults, moduleFaults, directFaults;
    auto timed = [](std::vector<double>& rNs, std::vector<double>& rFaults, auto&& open) {
        const std::int64_t faults = bench::MinorFaults();
        const std::int64_t begin = bench::NowNs();
        open();
        rNs.push_back(static_cast<double>(bench::NowNs() - begin));
        rFaults.push_back(static_cast<double>(bench::MinorFaults() - faults));
    };
    auto plugin = [&] {
        timed(pluginNs, pluginFaults,
              [&] { Check(api.connectionOpen(configuration.c_str(), &hConnection), "kelbo2_connectionOpen"); });
        Check(api.connectionClose(hConnection), "kelbo2_connectionClose");
    };
    auto alone = [&] {
        timed(moduleNs, moduleFaults, [&] { hModule = module.CreateConnection(moduleConfiguration); });
        hModule->Dispose();
        hModule.reset();
    };
    auto direct = [&] {
        timed(directNs, directFaults, [&] { tree = LoadFairTree(file); });
        if (tree.numTags != static_cast<std::size_t>(shape.Tags())) throw std::runtime_error("the direct load lost tags");
        tree = FairTree();
    };
    // One of each untimed, so that the file is in the page cache for all.
    plugin();
    alone();
    direct();
    pluginNs.clear(), moduleNs.clear(), directNs.clear();
    pluginFaults.clear(), moduleFaults.clear(), directFaults.clear();
    for (int r = 0; r < repetitions; ++r) {
        // Each side goes first, second and third in turn.
        switch (r % 3) {
        case 0: plugin(), alone(), direct(); break;
        case 1: direct(), plugin(), alone(); break;
        default: alone(), direct(), plugin(); break;
        }
    }
    const double p = bench::Median(pluginNs);
    const double m = bench::Median(moduleNs);
    const double d = bench::Median(directNs);
    std::printf("== open of %d nodes and %lld tags, %d repetitions\n", shape.Nodes(), shape.Tags(), repetitions);
    std::printf("| open | median | against the fair direct load | page faults |\n|---|---|---|---|\n");
    std::printf("| the plug-in, kelbo2_connectionOpen | %s | %s | %.0f |\n", Ms(p).c_str(), Times(p / d).c_str(),
                bench::Median(pluginFaults));
    std::printf("| the access library module alone | %s | %s | %.0f |\n", Ms(m).c_str(), Times(m / d).c_str(),
                bench::Median(moduleFaults));
    std::printf("| fair direct load (ids, types, shape, names) | %s | 1.00x | %.0f |\n", Ms(d).c_str(),
                bench::Median(directFaults));
    std::printf("(the plug-in's mirror of the tree: %.0f ns per tag; target for the plug-in: 1.30x)\n",
                (p - m) / static_cast<double>(shape.Tags()));
    RunFirstValues(api, file, shape, repetitions);
    api.uninitialize();
}

}  // namespace
}  // namespace openbench

int main(int argc, char** argv) {
    std::string folder;
    std::string plugin;
    openbench::Shape shape{100, 99, 100};
    int repetitions = 9;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string argument = argv[i];
            if (argument == "--small") {
                shape = {10, 99, 10};
                repetitions = 3;
            } else if (argument == "--data" && i + 1 < argc) {
                folder = argv[++i];
            } else if (argument == "--plugin" && i + 1 < argc) {
                plugin = argv[++i];
            } else if (argument == "--repetitions" && i + 1 < argc) {
                repetitions = std::stoi(argv[++i]);
            } else {
                throw std::invalid_argument("unknown argument " + argument);
            }
        }
        if (folder.empty() || plugin.empty()) throw std::invalid_argument("--data DIR and --plugin FILE are required");
        openbench::Run(folder, plugin, shape, repetitions);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelbo-bench-open: %s\n", e.what());
        return 1;
    }
}
