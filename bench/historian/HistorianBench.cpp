// The access library module's reads against the direct program over
// libsqlite3 that the plug-in's benchmarks use (bench/DirectReader), which
// reads the same file and computes the same values, timed side by side in
// interleaved repetitions (medians).  Writes its own data files:
//
//   kelbo-historian-bench write-history FILE TAGS SAMPLES SPACING_MS
//   kelbo-historian-bench write-tree FILE NODES TAGS SAMPLES_PER_TAG
//   kelbo-historian-bench history FILE POINTS INTERVAL_MS REPS
//   kelbo-historian-bench current FILE REPS
//   kelbo-historian-bench open FILE REPS
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "adapter/sqlite/SqliteConnection.h"
#include "bench/DirectReader.h"
#include "bench/Measure.h"
#include "runtime/Array.h"
#include "adapter/tools/generate-plant/HistorianWriter.h"

namespace {

constexpr std::int64_t kT0 = 1'606'694'400'000;  // 2020-11-30T00:00:00Z
// One tick is therefore 100 ns.
constexpr std::int64_t kTicksPerMs = 10'000;

// Runs both sides `reps` times, alternating, and prints the medians.
void Compare(const char* what, int reps, double items, const char* unit, const std::function<void()>& module,
             const std::function<void()>& direct) {
    // The ratio is module over direct, so a value above 1 means that the module is slower. With 30
    // ms against 20 ms for a million items it prints 1.50x and 30.0 / 20.0 ns per item.
    const auto [m, d] = bench::Interleaved(reps, module, direct);
    std::printf("%-8s median: module %8.2f ms direct %8.2f ms ratio %4.2fx (%6.1f / %6.1f ns per %s;"
                " %.0f / %.0f page faults)\n",
                what, m.ns / 1e6, d.ns / 1e6, m.ns / d.ns, m.ns / items, d.ns / items, unit, m.faults, d.faults);
}

// Puts all tags under a single root node. History finds them on the direct side by that node's
// name, "Unit", so the two must stay the same.
void WriteHistory(const std::string& path, int tags, int samples, std::int64_t spacing) {
    plant::HistorianWriter w(path);
    const auto node = w.AddNode(std::nullopt, "Unit");
    for (int t = 0; t < tags; ++t) {
        const auto tag = w.AddTag(node, "tag" + std::to_string(t), historian::TagValueType::Double);
        // spacing is 64 bits wide, and so is its product with s. Adding t shifts the phase of the
        // sine, so the tags hold different values at the same time.
        for (int s = 0; s < samples; ++s) w.AddSample(tag, kT0 + s * spacing, std::sin(0.01 * s + t));
    }
    w.Commit();
}

void WriteTree(const std::string& path, int nodes, int tags, int samplesPerTag) {
    plant::HistorianWriter w(path);
    std::vector<std::int64_t> ids;
    for (int n = 0; n < nodes; ++n) {
        // The first ten nodes are roots, and each later one hangs below the root with its last
        // digit: node 27 goes under node 7. The tree is thus at most two levels deep.
        const std::optional<std::int64_t> parent = n < 10 ? std::nullopt : std::optional<std::int64_t>(ids[n % 10]);
        ids.push_back(w.AddNode(parent, "node" + std::to_string(n)));
    }
    for (int t = 0; t < tags; ++t) {
        // Tags are dealt out to the nodes in turn: with 1000 nodes, tag 2500 lands on node 500.
        // nodes must not be zero when there are tags, because it is the divisor.
        const auto tag = w.AddTag(ids[t % nodes], "tag" + std::to_string(t), historian::TagValueType::Double);
        for (int s = 0; s < samplesPerTag; ++s) w.AddSample(tag, kT0 + s * 60'000, 0.5 * s + t);
    }
    w.Commit();
}

runtime::Ref<historian::sqlite::SqliteConnection> OpenModule(const std::string& path) {
    return historian::sqlite::SqliteConnection::Open(runtime::String::FromUtf8("Database=" + path + ";LogLevel=Error"));
}

// Every tag of the tree, depth first.
void CollectTags(orvid::INode& rNode, std::vector<runtime::Ref<orvid::ITag>>& rTags) {
    // A node's own tags come before those of its children, and the recursion goes as deep as the
    // tree.
    for (std::int32_t i = 0; i < rNode.GetNumTags(); ++i) rTags.push_back(rNode.GetTag(i));
    for (std::int32_t i = 0; i < rNode.GetNumNodes(); ++i) CollectTags(*rNode.GetNode(i), rTags);
}

runtime::Ref<orvid::ITagArray> AllTags(orvid::IConnection& rConnection) {
    std::vector<runtime::Ref<orvid::ITag>> tags;
    // The enumerator supplies the starting nodes, and CollectTags descends from each. The tags
    // gather in a vector first because the array needs its length when it is created.
    const auto hEnumerator = rConnection.Nodes()->GetEnumerator();
    while (hEnumerator->MoveNext()) CollectTags(*hEnumerator->Current(), tags);
    hEnumerator->Dispose();
    auto hTags = runtime::NewArray<runtime::Ref<orvid::ITag>>(static_cast<std::int64_t>(tags.size()));
    for (std::size_t i = 0; i < tags.size(); ++i) (*hTags)[static_cast<std::int64_t>(i)] = tags[i];
    return hTags;
}

// Both sides must read the same tags: the module takes all tags of the file, the direct reader
// those of "Unit". The file therefore has to be one made by write-history.
void History(const std::string& path, int points, std::int64_t intervalMs, int reps) {
    auto hConnection = OpenModule(path);
    const auto hTags = AllTags(*hConnection);
    bench::DirectReader direct(path);
    const std::vector<bench::DirectTag> tags = direct.TagsOf("Unit");
    // Points fall between samples, so that float tags are interpolated.
    const std::int64_t start = kT0 + intervalMs / 2;
    // DateTime counts ticks from its own origin, so the Unix epoch's ticks are added here, while
    // the direct reader below gets start without that offset. An interval of 1000 ms puts the
    // first point 500 ms after kT0.
    const runtime::DateTime startTime(runtime::DateTime::UnixEpochTicks + start * kTicksPerMs,
                                      runtime::DateTimeKind::Utc);
    bench::FloatGrid grid;
    auto module = [&] {
        // The row array is created inside the timed call, so its allocation counts for the module.
        // The direct side likewise gives up its grid with Release within its own timed call.
        auto hRows = runtime::NewArray<runtime::Ref<runtime::ObjectArray>>(points);
        hConnection->ReadHistoricalData(hTags, hRows, startTime, runtime::TimeSpan(intervalMs * kTicksPerMs));
    };
    // The cast comes first, so the number of cells is multiplied as a double and cannot overflow
    // an int.
    Compare("history", reps, static_cast<double>(tags.size()) * points, "cell", module, [&] {
        direct.ReadHistoricalTicks(tags, start * kTicksPerMs, intervalMs * kTicksPerMs, points, grid);
        grid.Release();
    });
    // Closed only after Compare has returned, because the module's callable reads through this
    // connection in every repetition.
    hConnection->Dispose();
}

void Current(const std::string& path, int reps) {
    auto hConnection = OpenModule(path);
    const auto hTags = AllTags(*hConnection);
    bench::DirectReader direct(path);
    bench::FloatGrid grid;
    auto module = [&] {
        auto hValues = runtime::NewArray<runtime::Object>(hTags->Length());
        hConnection->ReadCurrentData(hTags, hValues);
    };
    // The tags' ids run from 1 in the order they were written.
    Compare("current", reps, hTags->Length(), "tag", module, [&] {
        // Asks for the ids from 1 up to the number of tags, which matches the module's list only
        // when the ids have no gaps.
        direct.ReadCurrent(1, hTags->Length(), grid);
        grid.Release();
    });
    hConnection->Dispose();
}

void Open(const std::string& path, int reps) {
    // The tag count only scales the time per item, so this load happens before the timing starts.
    const double numTags = static_cast<double>(bench::DirectReader(path).LoadTree().numTags);
    // Each repetition opens the file from scratch and closes it again on both sides, so the
    // closing is part of the time.
    Compare("open", reps, numTags, "tag", [&] { OpenModule(path)->Dispose(); },
            [&] { bench::DirectReader(path).LoadTree(); });
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The size checks below count the command word too, so every index passed here exists. Text
    // that is not a number becomes 0.
    auto number = [&](std::size_t i) { return std::atoll(args.at(i).c_str()); };
    if (args.size() == 5 && args[0] == "write-history") {
        WriteHistory(args[1], static_cast<int>(number(2)), static_cast<int>(number(3)), number(4));
    } else if (args.size() == 5 && args[0] == "write-tree") {
        WriteTree(args[1], static_cast<int>(number(2)), static_cast<int>(number(3)), static_cast<int>(number(4)));
    } else if (args.size() == 5 && args[0] == "history") {
        History(args[1], static_cast<int>(number(2)), number(3), static_cast<int>(number(4)));
    } else if (args.size() == 3 && args[0] == "current") {
        Current(args[1], static_cast<int>(number(2)));
    } else if (args.size() == 3 && args[0] == "open") {
        Open(args[1], static_cast<int>(number(2)));
    } else {
        // An unknown command and a wrong number of arguments both end here with status 2, before
        // any file is touched.
        std::fprintf(stderr, "usage: see the comment at the top of bench/historian/HistorianBench.cpp\n");
        return 2;
    }
    return 0;
}
