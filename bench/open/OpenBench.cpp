// kelbo-bench-open: the open of a large tree through the plug-in (loaded by
// path, kelbo2_connectionOpen) against the fair direct load (FairTreeLoad.h),
// and the access library module's own open beside them, which tells the
// module's share from the plug-in's mirror of the tree.  Medians of
// interleaved repetitions; each connection is closed, and each direct tree
// freed, untimed.
//   kelbo-bench-open --data DIR --plugin FILE [--small] [--repetitions N]
#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "access/ModuleBoundary.h"
#include "adapter/tools/generate-plant/HistorianWriter.h"
#include "bench/Measure.h"
#include "bench/open/FairTreeLoad.h"
#include "platform/Platform.h"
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

// Depth first, a node's tags before its children, as a plant is written.
std::string TreeFile(const std::string& folder, const Shape& shape) {
    const std::string path =
        folder + "/open-tree-" + std::to_string(shape.Nodes()) + "-" + std::to_string(shape.Tags()) + ".db";
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) return path;
    std::fprintf(stderr, "writing %s\n", path.c_str());
    plant::HistorianWriter writer(path);
    auto addNode = [&](std::optional<std::int64_t> parent, const std::string& name) {
        const std::int64_t node = writer.AddNode(parent, name);
        for (int t = 0; t < shape.tagsPerNode; ++t) {
            writer.AddTag(node, "Messwert " + std::to_string(t),
                          t % 3 == 0 ? historian::TagValueType::Double : historian::TagValueType::Float, t % 4 == 3);
        }
        return node;
    };
    for (int n = 0; n < shape.topNodes; ++n) {
        const std::string name = "Anlage " + std::to_string(n);
        const std::int64_t top = addNode(std::nullopt, name);
        for (int c = 0; c < shape.childrenPerTop; ++c) addNode(top, name + " Einheit " + std::to_string(c));
    }
    writer.Commit();
    return path;
}

const orvid::ModuleDescriptor& AdapterModule(const std::string& pluginPath) {
    const std::string path =
        platform::JoinPath(platform::DirectoryOf(platform::AbsolutePath(pluginPath)), "OrvidAccess.Adapter.dll");
    std::string reason;
    const platform::ModuleHandle module = platform::LoadModuleFile(path, &reason);
    if (module.native == nullptr) throw std::runtime_error("cannot load " + path + ": " + reason);
    auto entry =
        reinterpret_cast<orvid::ModuleEntryFunction>(platform::FindModuleSymbol(module, ORVID_ACCESS_MODULE_ENTRY));
    if (entry == nullptr || entry()->CreateConnection == nullptr) throw std::runtime_error(path + " offers no connection");
    return *entry();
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

void Run(const std::string& folder, const std::string& pluginPath, const Shape& shape, int repetitions) {
    const std::string file = TreeFile(folder, shape);
    const std::string configuration = "Database=" + file + ";LogLevel=Error";
    kelbo2cli::PluginLibrary library(pluginPath);
    const kelbo2cli::Api& api = library.Functions();
    Check(api.initialize(), "kelbo2_initialize");
    const orvid::ModuleDescriptor& module = AdapterModule(pluginPath);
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
