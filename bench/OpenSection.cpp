// The open of a large tree: through the plug-in against a direct load of the
// same tables, and the plug-in against the access library's own open, whose
// difference is the bridge's share: the mirror of nodes and tags it builds.

#include "access/ModuleBoundary.h"
#include "bench/AdapterModule.h"
#include "bench/Measure.h"
#include "bench/PluginDriver.h"
#include "bench/Report.h"
#include "bench/Sections.h"

namespace bench {

namespace {

// Times opening a connection against loading the tree directly. Both results outlive their turn
// and are torn down in the untimed step, so the figures hold no closing or freeing.
void CompareWithDirectLoad(const Options& options, const PluginDriver& driver, const std::string& file,
                           const TreeShape& shape) {
    // Built once, ahead of the turns, so the direct side's time covers LoadTree alone.
    DirectReader reference(file);
    kelbo2_connection_struct* hConnection = nullptr;
    DirectTree tree;
    const auto [plugin, direct] = Interleaved(
        options.repetitions, [&] { hConnection = driver.Open(file); }, [&] { tree = reference.LoadTree(); },
        [&] {
            // This step follows the turns of both sides, so after a direct turn there is no
            // connection to close. Clearing the handle keeps the next pass from closing it twice.
            if (hConnection != nullptr) driver.Close(hConnection);
            hConnection = nullptr;
            tree = DirectTree();
        });
    PrintRow("open of " + std::to_string(shape.Nodes()) + " nodes and " + std::to_string(shape.Tags()) +
                 " tags, against a direct load of ids, names, types and the tree's shape",
             Duration(plugin.ns), Duration(direct.ns), Ratio(plugin.ns, direct.ns),
             Duration(plugin.ns / static_cast<double>(shape.Tags())) + " per tag (direct " +
                 Duration(direct.ns / static_cast<double>(shape.Tags())) + "); " + Fixed(plugin.faults, 0) +
                 " page faults (direct " + Fixed(direct.faults, 0) + ")",
             "≤ 1.3×");
}

// Opens the same file with the same configuration text on both sides, once through the exported
// functions and once on the module's own interface, so that subtracting one from the other leaves
// what the bridge adds.
void BridgeShare(const Options& options, const PluginDriver& driver, const std::string& file, const TreeShape& shape) {
    const orvid::ModuleDescriptor& module = AdapterModule(options.pluginPath);
    const runtime::String configuration = runtime::String::FromUtf8(PluginConfiguration(file));
    kelbo2_connection_struct* hConnection = nullptr;
    runtime::Ref<orvid::IConnection> hAdapter;
    std::vector<double> pluginBytes;
    std::vector<double> adapterBytes;
    // Records how much the heap grew while `open` ran. The opened object is still alive at the
    // second reading, so this is memory it retains, not a passing peak. Both sides make these two
    // readings inside their timed turn, so their cost largely cancels in the difference.
    auto measured = [](std::vector<double>& rBytes, auto&& open) {
        const std::int64_t before = HeapInUse();
        open();
        rBytes.push_back(static_cast<double>(HeapInUse() - before));
    };
    const auto [pluginNs, adapterNs] = InterleavedMedians(
        options.repetitions, [&] { measured(pluginBytes, [&] { hConnection = driver.Open(file); }); },
        [&] { measured(adapterBytes, [&] { hAdapter = module.CreateConnection(configuration); }); },
        [&] {
            if (hConnection != nullptr) driver.Close(hConnection);
            hConnection = nullptr;
            // Disposed explicitly while the reference is still held; the reset then lets go of it.
            if (hAdapter) hAdapter->Dispose();
            hAdapter.reset();
        });
    const double tags = static_cast<double>(shape.Tags());
    // Medians are subtracted, not paired turns. With 30 ms against 20 ms and 100000 tags the share
    // is 100 ns per tag; noise can push a small share below zero.
    const double shareNs = (pluginNs - adapterNs) / tags;
    const double shareBytes = (Median(pluginBytes) - Median(adapterBytes)) / tags;
    PrintRow("the bridge's own share of the open (plug-in against the access library alone)", Duration(pluginNs),
             Duration(adapterNs), Ratio(pluginNs, adapterNs),
             Fixed(shareNs, 0) + " ns and " + Fixed(shareBytes, 0) + " B per tag", "≤ 150 ns and ≤ 120 B");
}

}  // namespace

// Both comparisons use one driver, so loading and initializing the plug-in happens before the
// first timed open.
void RunOpen(const Options& options) {
    const TreeShape& shape = options.shapes.tree;
    const std::string file = TreeFile(options.dataFolder, shape);
    PluginDriver driver(options.pluginPath);
    CompareWithDirectLoad(options, driver, file, shape);
    BridgeShare(options, driver, file, shape);
}

}  // namespace bench
