// The access library module's reads against a direct program over libsqlite3
// that reads the same file and computes the same values, timed side by side
// in interleaved repetitions (medians).  Writes its own data files:
//
//   kelbo-historian-bench write-history FILE TAGS SAMPLES SPACING_MS
//   kelbo-historian-bench write-tree FILE NODES TAGS SAMPLES_PER_TAG
//   kelbo-historian-bench history FILE POINTS INTERVAL_MS REPS
//   kelbo-historian-bench current FILE REPS
//   kelbo-historian-bench open FILE REPS
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "adapter/sqlite/SqliteConnection.h"
#include "runtime/Array.h"
#include "adapter/tools/generate-plant/HistorianWriter.h"

namespace {

constexpr std::int64_t kT0 = 1'606'694'400'000;  // 2020-11-30T00:00:00Z

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& work) {
    const auto begin = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs both sides `reps` times, alternating, and prints the medians.
void Compare(const char* what, int reps, double items, const char* unit, const std::function<void()>& module,
             const std::function<void()>& direct) {
    std::vector<double> moduleTimes;
    std::vector<double> directTimes;
    for (int r = 0; r < reps; ++r) {
        moduleTimes.push_back(Seconds(module));
        directTimes.push_back(Seconds(direct));
    }
    const double m = Median(moduleTimes);
    const double d = Median(directTimes);
    // The fastest runs too: on a busy machine they show what the code costs
    // when nothing else gets in its way.
    const double mMin = *std::min_element(moduleTimes.begin(), moduleTimes.end());
    const double dMin = *std::min_element(directTimes.begin(), directTimes.end());
    std::printf("%-8s median: module %8.2f ms direct %8.2f ms ratio %4.2fx (%6.1f / %6.1f ns per %s)"
                "  fastest: ratio %4.2fx (%6.1f / %6.1f ns)\n",
                what, m * 1e3, d * 1e3, m / d, m * 1e9 / items, d * 1e9 / items, unit, mMin / dMin, mMin * 1e9 / items,
                dMin * 1e9 / items);
}

void WriteHistory(const std::string& path, int tags, int samples, std::int64_t spacing) {
    plant::HistorianWriter w(path);
    const auto node = w.AddNode(std::nullopt, "Unit");
    for (int t = 0; t < tags; ++t) {
        const auto tag = w.AddTag(node, "tag" + std::to_string(t), historian::TagValueType::Double);
        for (int s = 0; s < samples; ++s) w.AddSample(tag, kT0 + s * spacing, std::sin(0.01 * s + t));
    }
    w.Commit();
}

void WriteTree(const std::string& path, int nodes, int tags, int samplesPerTag) {
    plant::HistorianWriter w(path);
    std::vector<std::int64_t> ids;
    for (int n = 0; n < nodes; ++n) {
        const std::optional<std::int64_t> parent = n < 10 ? std::nullopt : std::optional<std::int64_t>(ids[n % 10]);
        ids.push_back(w.AddNode(parent, "node" + std::to_string(n)));
    }
    for (int t = 0; t < tags; ++t) {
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
    for (std::int32_t i = 0; i < rNode.GetNumTags(); ++i) rTags.push_back(rNode.GetTag(i));
    for (std::int32_t i = 0; i < rNode.GetNumNodes(); ++i) CollectTags(*rNode.GetNode(i), rTags);
}

runtime::Ref<orvid::ITagArray> AllTags(orvid::IConnection& rConnection) {
    std::vector<runtime::Ref<orvid::ITag>> tags;
    const auto hEnumerator = rConnection.Nodes()->GetEnumerator();
    while (hEnumerator->MoveNext()) CollectTags(*hEnumerator->Current(), tags);
    hEnumerator->Dispose();
    auto hTags = runtime::NewArray<runtime::Ref<orvid::ITag>>(static_cast<std::int64_t>(tags.size()));
    for (std::size_t i = 0; i < tags.size(); ++i) (*hTags)[static_cast<std::int64_t>(i)] = tags[i];
    return hTags;
}

sqlite3* OpenDirect(const std::string& path) {
    sqlite3* pDatabase = nullptr;
    if (sqlite3_open_v2(path.c_str(), &pDatabase, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::exit(1);
    return pDatabase;
}

sqlite3_stmt* PrepareDirect(sqlite3* pDatabase, const char* sql) {
    sqlite3_stmt* pStatement = nullptr;
    if (sqlite3_prepare_v2(pDatabase, sql, -1, &pStatement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(pDatabase));
        std::exit(1);
    }
    return pStatement;
}

// The obvious program: per tag, the sample at or before the first point and
// one ordered pass over the samples after it, interpolated into a row-major
// matrix of doubles.
void DirectHistory(sqlite3* pDatabase, const std::vector<std::int64_t>& tagIds, std::int64_t start,
                   std::int64_t interval, int points, std::vector<double>& rOut) {
    sqlite3_stmt* pBefore = PrepareDirect(
        pDatabase, "SELECT time, value FROM samples WHERE tag = ?1 AND time <= ?2 ORDER BY time DESC LIMIT 1");
    sqlite3_stmt* pAfter = PrepareDirect(pDatabase, "SELECT time, value FROM samples WHERE tag = ?1 AND time > ?2 ORDER BY time");
    const std::size_t numTags = tagIds.size();
    // A fresh result on every read, as the module's caller makes one.
    rOut = std::vector<double>(numTags * static_cast<std::size_t>(points), NAN);
    sqlite3_exec(pDatabase, "BEGIN", nullptr, nullptr, nullptr);
    for (std::size_t t = 0; t < numTags; ++t) {
        bool hasBefore = false, hasNext = false;
        std::int64_t bt = 0, nt = 0;
        double bv = 0, nv = 0;
        sqlite3_bind_int64(pBefore, 1, tagIds[t]);
        sqlite3_bind_int64(pBefore, 2, start);
        if (sqlite3_step(pBefore) == SQLITE_ROW) {
            hasBefore = true;
            bt = sqlite3_column_int64(pBefore, 0);
            bv = sqlite3_column_double(pBefore, 1);
        }
        sqlite3_reset(pBefore);
        sqlite3_bind_int64(pAfter, 1, tagIds[t]);
        sqlite3_bind_int64(pAfter, 2, start);
        auto advance = [&] {
            hasNext = sqlite3_step(pAfter) == SQLITE_ROW;
            if (hasNext) {
                nt = sqlite3_column_int64(pAfter, 0);
                nv = sqlite3_column_double(pAfter, 1);
            }
        };
        advance();
        for (int r = 0; r < points; ++r) {
            const std::int64_t at = start + r * interval;
            while (hasNext && nt <= at) {
                hasBefore = true, bt = nt, bv = nv;
                advance();
            }
            if (!hasBefore) continue;
            double value = bv;
            if (hasNext && bt != at) value = bv + (nv - bv) * (static_cast<double>(at - bt) / static_cast<double>(nt - bt));
            rOut[static_cast<std::size_t>(r) * numTags + t] = value;
        }
        sqlite3_reset(pAfter);
    }
    sqlite3_exec(pDatabase, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(pBefore);
    sqlite3_finalize(pAfter);
}

std::vector<std::int64_t> TagIds(sqlite3* pDatabase) {
    std::vector<std::int64_t> ids;
    sqlite3_stmt* pStatement = PrepareDirect(pDatabase, "SELECT id FROM tags ORDER BY id");
    while (sqlite3_step(pStatement) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(pStatement, 0));
    sqlite3_finalize(pStatement);
    return ids;
}

void History(const std::string& path, int points, std::int64_t intervalMs, int reps) {
    auto hConnection = OpenModule(path);
    const auto hTags = AllTags(*hConnection);
    sqlite3* pDatabase = OpenDirect(path);
    const std::vector<std::int64_t> ids = TagIds(pDatabase);
    // Points fall between samples, so that float tags are interpolated.
    const std::int64_t start = kT0 + intervalMs / 2;
    const runtime::DateTime startTime(runtime::DateTime::UnixEpochTicks + start * 10'000, runtime::DateTimeKind::Utc);
    std::vector<double> direct;
    auto module = [&] {
        auto hRows = runtime::NewArray<runtime::Ref<runtime::ObjectArray>>(points);
        hConnection->ReadHistoricalData(hTags, hRows, startTime, runtime::TimeSpan(intervalMs * 10'000));
    };
    Compare("history", reps, static_cast<double>(ids.size()) * points, "cell", module,
            [&] { DirectHistory(pDatabase, ids, start, intervalMs, points, direct); });
    sqlite3_close(pDatabase);
    hConnection->Dispose();
}

// The direct current read: one statement for every tag.
void DirectCurrent(sqlite3* pDatabase, std::vector<double>& rOut) {
    sqlite3_stmt* pStatement = PrepareDirect(
        pDatabase, "SELECT (SELECT value FROM samples WHERE tag = tags.id ORDER BY time DESC LIMIT 1) FROM tags ORDER BY id");
    rOut = std::vector<double>();
    while (sqlite3_step(pStatement) == SQLITE_ROW) rOut.push_back(sqlite3_column_double(pStatement, 0));
    sqlite3_finalize(pStatement);
}

void Current(const std::string& path, int reps) {
    auto hConnection = OpenModule(path);
    const auto hTags = AllTags(*hConnection);
    sqlite3* pDatabase = OpenDirect(path);
    std::vector<double> direct;
    auto module = [&] {
        auto hValues = runtime::NewArray<runtime::Object>(hTags->Length());
        hConnection->ReadCurrentData(hTags, hValues);
    };
    Compare("current", reps, hTags->Length(), "tag", module, [&] { DirectCurrent(pDatabase, direct); });
    sqlite3_close(pDatabase);
    hConnection->Dispose();
}

// The direct load of the same tree: nodes and tags with their names, each
// tag appended to its node, siblings in position order.
struct DirectNode {
    std::string name;
    std::vector<std::size_t> children;
    std::vector<std::pair<std::int64_t, std::string>> tags;
};

void DirectTree(const std::string& path) {
    sqlite3* pDatabase = OpenDirect(path);
    std::vector<DirectNode> nodes;
    std::vector<std::int64_t> parents;
    std::unordered_map<std::int64_t, std::size_t> byId;
    sqlite3_stmt* pNodes = PrepareDirect(pDatabase, "SELECT id, parent, name FROM nodes ORDER BY parent, position");
    while (sqlite3_step(pNodes) == SQLITE_ROW) {
        byId.emplace(sqlite3_column_int64(pNodes, 0), nodes.size());
        parents.push_back(sqlite3_column_type(pNodes, 1) == SQLITE_NULL ? 0 : sqlite3_column_int64(pNodes, 1));
        nodes.push_back(DirectNode{reinterpret_cast<const char*>(sqlite3_column_text(pNodes, 2)), {}, {}});
    }
    sqlite3_finalize(pNodes);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (parents[i] != 0) nodes[byId.at(parents[i])].children.push_back(i);
    }
    sqlite3_stmt* pTags = PrepareDirect(pDatabase, "SELECT id, node, name, value_type, step FROM tags");
    while (sqlite3_step(pTags) == SQLITE_ROW) {
        nodes[byId.at(sqlite3_column_int64(pTags, 1))].tags.emplace_back(
            sqlite3_column_int64(pTags, 0), reinterpret_cast<const char*>(sqlite3_column_text(pTags, 2)));
    }
    sqlite3_finalize(pTags);
    sqlite3_close(pDatabase);
}

void Open(const std::string& path, int reps) {
    sqlite3* pDatabase = OpenDirect(path);
    const double numTags = static_cast<double>(TagIds(pDatabase).size());
    sqlite3_close(pDatabase);
    Compare("open", reps, numTags, "tag", [&] { OpenModule(path)->Dispose(); }, [&] { DirectTree(path); });
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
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
        std::fprintf(stderr, "usage: see the comment at the top of bench/historian/HistorianBench.cpp\n");
        return 2;
    }
    return 0;
}
