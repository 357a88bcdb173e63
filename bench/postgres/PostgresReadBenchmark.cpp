// The historical read from the PostgreSQL backend, side by side: through the
// plug-in (kelbo2_connectionReadHistoricalDataEx, loaded from its file as a
// host loads it) and a direct libpq program that reads the same tags' samples
// of the same time range with one prepared statement and binary results.
// Both run in turns in one process against one database; each reports rows
// (tag values) per second at its best turn, its median, and the plug-in's
// time over the direct one's; then the peak memory of one read of each.
// With --file, the same read from the same plant's historian file through
// the plug-in's file backend runs in the same turns, for comparison.  --only
// runs one side alone, for a profiler.
//
//   kelbo-bench-postgres CONNINFO [--tags N] [--points N] [--repeat N] [--file FILE]
//                        [--only direct|plugin|file]
//
// The database holds the sample plant (kelbo-generate-plant --postgres): its
// float and double tags have a sample every minute, so N points a minute
// apart read N samples of each tag.
#include <libpq-fe.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "tools/kelbo2/Api.h"
#include "tools/kelbo2/PathResolver.h"
#include "tools/kelbo2/PluginLibrary.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string conninfo;
    std::string file;
    std::string only;  // one side alone, for a profiler: direct, plugin or file
    int tags = 100;
    int points = 10000;
    int repeat = 5;
};

struct Selection {
    std::vector<std::string> paths;
    std::vector<long long> ids;
    long long lastSampleSeconds = 0;  // Unix seconds of the newest sample of the tags
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "kelbo-bench-postgres: %s\n", message.c_str());
    std::exit(1);
}

PGresult* Check(PGconn* pConnection, PGresult* pResult, const char* what) {
    const ExecStatusType status = PQresultStatus(pResult);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        Fail(std::string(what) + ": " + PQerrorMessage(pConnection));
    }
    return pResult;
}

// The first interpolated tags by id, with their paths in the tree.
Selection SelectTags(PGconn* pConnection, int count) {
    const std::string sql =
        "WITH RECURSIVE tree (id, path) AS (SELECT id, name FROM nodes WHERE parent IS NULL"
        " UNION ALL SELECT n.id, tree.path || '/' || n.name FROM nodes n JOIN tree ON n.parent = tree.id)"
        " SELECT t.id, tree.path || '/' || t.name FROM tags t JOIN tree ON tree.id = t.node"
        " WHERE t.value_type IN ('float', 'double') AND NOT t.step ORDER BY t.id LIMIT " + std::to_string(count);
    PGresult* pResult = Check(pConnection, PQexec(pConnection, sql.c_str()), "selecting the tags");
    Selection selection;
    std::string ids;
    for (int i = 0; i < PQntuples(pResult); ++i) {
        selection.ids.push_back(std::atoll(PQgetvalue(pResult, i, 0)));
        selection.paths.emplace_back(PQgetvalue(pResult, i, 1));
        ids += (ids.empty() ? "" : ",") + std::string(PQgetvalue(pResult, i, 0));
    }
    PQclear(pResult);
    if (static_cast<int>(selection.ids.size()) < count) Fail("the database has fewer interpolated tags than --tags");
    const std::string last = "SELECT floor(extract(epoch FROM max(time))) FROM samples WHERE tag IN (" + ids + ")";
    pResult = Check(pConnection, PQexec(pConnection, last.c_str()), "finding the newest sample");
    selection.lastSampleSeconds = std::atoll(PQgetvalue(pResult, 0, 0));
    PQclear(pResult);
    return selection;
}

std::uint64_t BigEndian(const char* bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// The direct program: one statement for every sample of the tags in the
// range, binary results, every value decoded.  Returns the values read.
long long ReadDirect(PGconn* pConnection, const Selection& selection, long long start, long long end, double& rSum) {
    std::string ids = "{";
    for (std::size_t i = 0; i < selection.ids.size(); ++i) ids += (i ? "," : "") + std::to_string(selection.ids[i]);
    ids += "}";
    const std::string from = std::to_string(start);
    const std::string to = std::to_string(end);
    const char* values[] = {ids.c_str(), from.c_str(), to.c_str()};
    PGresult* pResult = Check(pConnection, PQexecPrepared(pConnection, "direct", 3, values, nullptr, nullptr, 1),
                              "the direct read");
    const int rows = PQntuples(pResult);
    for (int r = 0; r < rows; ++r) {
        const std::uint64_t bits = BigEndian(PQgetvalue(pResult, r, 2));
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        rSum += value + static_cast<double>(BigEndian(PQgetvalue(pResult, r, 1)) & 1);
    }
    PQclear(pResult);
    return rows;
}

// The plug-in's read: one call, one vector per point, every cell taken out.
long long ReadThroughPlugin(const kelbo2cli::Api& api, kelbo2_connection_struct* hConnection,
                            const std::vector<kelbo2_tag_struct*>& tags, long long start, int points, double& rSum) {
    std::vector<kelbo2_vector_struct*> vectors(static_cast<std::size_t>(points), nullptr);
    const kelbo2_status_enum status = api.connectionReadHistoricalDataEx(
        hConnection, tags.data(), static_cast<unsigned>(tags.size()), static_cast<kelbo2_long>(start), 60,
        static_cast<unsigned>(points), vectors.data());
    if (status != KELBO2_STATUS_OK) Fail("the plug-in's read answered " + kelbo2cli::StatusName(status));
    long long cells = 0;
    for (kelbo2_vector_struct* hVector : vectors) {
        unsigned int length = 0;
        api.vectorGetLength(hVector, &length);
        for (unsigned int i = 0; i < length; ++i) {
            float value = 0;
            if (api.vectorGetFloat(hVector, i, &value) == KELBO2_STATUS_OK) rSum += value;
        }
        cells += length;
        api.vectorFree(hVector);
    }
    return cells;
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option.rfind("--", 0) != 0) {
            options.conninfo = option;
            continue;
        }
        if (i + 1 >= argc) Fail("missing value for " + option);
        if (option == "--file" || option == "--only") {
            (option == "--file" ? options.file : options.only) = argv[++i];
            continue;
        }
        const int value = std::atoi(argv[++i]);
        if (value <= 0) Fail("bad value for " + option);
        if (option == "--tags") options.tags = value;
        else if (option == "--points") options.points = value;
        else if (option == "--repeat") options.repeat = value;
        else Fail("unknown option " + option);
    }
    if (options.conninfo.empty()) {
        Fail("usage: kelbo-bench-postgres CONNINFO [--tags N] [--points N] [--repeat N] [--file FILE]");
    }
    return options;
}

// The times of the runs so far and the rows of the last.
struct Timing {
    std::vector<double> times;
    long long rows = 0;

    template <class Read>
    void Run(Read&& read) {
        const auto started = Clock::now();
        rows = read();
        times.push_back(std::chrono::duration<double>(Clock::now() - started).count());
    }
    double Best() const { return *std::min_element(times.begin(), times.end()); }
    double Median() const { return bench::Median(times); }
    void Print(const char* what) const {
        if (times.empty()) return;  // not run
        std::printf("  %-30s %9lld rows  best %7.3f s  %10.0f rows/s  median %7.3f s\n", what, rows, Best(),
                    static_cast<double>(rows) / Best(), Median());
    }
};

// How far the resident set grows above where it was during one read: what
// the read holds at its peak, its result included.  Freed memory goes back
// to the system before and after, so that one read's leftovers do not count
// for another.
template <class Read>
double PeakGrowthMiB(Read&& read) {
    malloc_trim(0);
    const std::int64_t before = bench::Resident();
    bench::ResetPeakResident();
    read();
    const std::int64_t peak = bench::PeakResident();
    malloc_trim(0);
    return static_cast<double>(peak - before) / (1024.0 * 1024.0);
}

// A connection of the plug-in with the selected tags.
struct PluginSide {
    kelbo2_connection_struct* hConnection = nullptr;
    std::vector<kelbo2_tag_struct*> tags;

    PluginSide(const kelbo2cli::Api& api, const std::string& configuration, const Selection& selection) {
        if (api.connectionOpen(configuration.c_str(), &hConnection) != KELBO2_STATUS_OK) {
            Fail("the plug-in cannot open " + configuration.substr(0, configuration.find('=')));
        }
        kelbo2cli::PathResolver resolver(api, hConnection);
        tags = resolver.FindTags(selection.paths);
    }
};

std::string ServerConfiguration(const std::string& conninfo) {
    std::string braced;
    for (char c : conninfo) braced += c == '}' ? std::string("}}") : std::string(1, c);
    return "Backend=PostgreSQL;Connection={" + braced + "}";
}

void Prepare(PGconn* pConnection) {
    const unsigned int types[] = {1016, 20, 20};
    PQclear(Check(pConnection,
                  PQprepare(pConnection, "direct",
                            "SELECT tag, time, number FROM samples WHERE tag = ANY($1::int8[])"
                            " AND time >= to_timestamp($2) AND time <= to_timestamp($3) ORDER BY tag, time",
                            3, types),
                  "preparing the direct read"));
}

void RunAll(const Options& options, PGconn* pConnection, const Selection& selection) {
    const long long end = selection.lastSampleSeconds;
    const long long start = end - 60LL * (options.points - 1);
    kelbo2cli::PluginLibrary plugin(kelbo2cli::DefaultPluginPath());
    const kelbo2cli::Api& api = plugin.Functions();
    api.initialize();
    PluginSide server(api, ServerConfiguration(options.conninfo), selection);
    std::vector<PluginSide> file;
    if (!options.file.empty()) file.emplace_back(api, "Database=" + options.file, selection);
    double sum = 0;
    Timing direct, throughPlugin, throughFile;
    // In turns, so each sees the same state of the server and its caches.
    for (int round = 0; round < options.repeat; ++round) {
        const auto runs = [&](const char* side) { return options.only.empty() || options.only == side; };
        if (runs("direct")) direct.Run([&] { return ReadDirect(pConnection, selection, start, end, sum); });
        if (runs("plugin")) {
            throughPlugin.Run([&] { return ReadThroughPlugin(api, server.hConnection, server.tags, start, options.points, sum); });
        }
        for (const PluginSide& side : file) {
            if (!runs("file")) continue;
            throughFile.Run([&] { return ReadThroughPlugin(api, side.hConnection, side.tags, start, options.points, sum); });
        }
    }
    std::printf("historical read of %d tags x %d points, %d turns\n", options.tags, options.points, options.repeat);
    direct.Print("direct libpq, binary results");
    throughPlugin.Print("through the plug-in");
    if (!file.empty()) throughFile.Print("the file, through the plug-in");
    if (options.only.empty()) {
        std::printf("  plug-in / direct: %.2fx the time at best, %.2fx in the median (checksum %.6g)\n",
                    throughPlugin.Best() / direct.Best(), throughPlugin.Median() / direct.Median(), sum);
        // The server's read holds its result and the few rows on their way:
        // about what the file's read of the same result holds.  The direct
        // program holds every row at once.
        const double directPeak = PeakGrowthMiB([&] { ReadDirect(pConnection, selection, start, end, sum); });
        const double pluginPeak =
            PeakGrowthMiB([&] { ReadThroughPlugin(api, server.hConnection, server.tags, start, options.points, sum); });
        std::printf("  peak memory of one read: direct %.1f MiB, through the plug-in %.1f MiB", directPeak, pluginPeak);
        for (const PluginSide& side : file) {
            std::printf(", the file through the plug-in %.1f MiB", PeakGrowthMiB([&] {
                            ReadThroughPlugin(api, side.hConnection, side.tags, start, options.points, sum);
                        }));
        }
        std::printf("\n");
    }
    api.connectionClose(server.hConnection);
    for (const PluginSide& side : file) api.connectionClose(side.hConnection);
    api.uninitialize();
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    PGconn* pConnection = PQconnectdb(options.conninfo.c_str());
    if (PQstatus(pConnection) != CONNECTION_OK) Fail(std::string("cannot connect: ") + PQerrorMessage(pConnection));
    const Selection selection = SelectTags(pConnection, options.tags);
    Prepare(pConnection);
    try {
        RunAll(options, pConnection, selection);
    } catch (const std::exception& e) {
        Fail(e.what());
    }
    PQfinish(pConnection);
    return 0;
}
