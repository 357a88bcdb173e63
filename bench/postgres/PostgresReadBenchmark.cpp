// The historical read from the PostgreSQL backend, side by side: through the
// plug-in (kelbo2_connectionReadHistoricalDataEx, loaded from its file as a
// host loads it) and a direct libpq program that computes the same grid the
// same way the access library does: one statement for the samples bounding
// the range, then the samples inside it streamed with COPY in binary, each
// walked into the grid as it arrives, with the same step and linear rules.
// Each side's turn is a host's loop (read, walk every cell, free); the turns
// alternate which side goes first, and each side reports its median.  The
// grids are compared bit for bit before any timing.  With --file, the same
// read from the plant's historian file through the plug-in's file backend
// runs in the same turns, for comparison.  --only runs one side alone, for a
// profiler.
//
//   kelbo-bench-postgres CONNINFO [--tags N] [--points N] [--repeat N] [--file FILE]
//                        [--only direct|plugin|file]
//
// The database holds the sample plant (kelbo-generate-plant --postgres): its
// float and double tags have a sample every minute, so N points a minute
// apart read N samples of each tag.
#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/DirectReader.h"
#include "bench/Interpolation.h"
#include "bench/Measure.h"
#include "bench/PluginDriver.h"
#include "tools/kelbo2/PathResolver.h"

namespace {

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
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && status != PGRES_COPY_OUT) {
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

std::uint64_t BigEndian(const char* bytes, int size) {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

double DoubleAt(const char* bytes) {
    const std::uint64_t bits = BigEndian(bytes, 8);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// PostgreSQL's binary timestamps count microseconds from 2000-01-01.
constexpr long long kPostgresEpochMs = 946'684'800'000LL;

long long TimeMsAt(const char* bytes) {
    const auto micros = static_cast<long long>(BigEndian(bytes, 8));
    return kPostgresEpochMs + (micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000));
}

struct Sample {
    long long ms = 0;
    double number = 0;
};

// The direct program: the bounds in one statement with binary results, then
// the samples between them in one COPY, each tag's samples walked into its
// column of the grid as they arrive.
class DirectServerReader {
public:
    DirectServerReader(PGconn* pConnection, const Selection& selection) : m_pConnection(pConnection) {
        m_ids = "{";
        for (std::size_t i = 0; i < selection.ids.size(); ++i) m_ids += (i ? "," : "") + std::to_string(selection.ids[i]);
        m_ids += "}";
        PQclear(Check(m_pConnection,
                      PQprepare(m_pConnection, "direct_bounds",
                                "SELECT b.time, b.number, a.time, a.number"
                                " FROM unnest($1::int8[]) WITH ORDINALITY AS t(id, ord)"
                                " LEFT JOIN LATERAL (SELECT time, number FROM samples WHERE tag = t.id"
                                " AND time <= to_timestamp($2 / 1000.0) ORDER BY time DESC LIMIT 1) b ON true"
                                " LEFT JOIN LATERAL (SELECT time, number FROM samples WHERE tag = t.id"
                                " AND time > to_timestamp($3 / 1000.0) ORDER BY time LIMIT 1) a ON true ORDER BY t.ord",
                                3, nullptr),
                      "preparing the bounds"));
    }

    void Read(long long startSeconds, long long intervalSeconds, int points, bench::FloatGrid& rGrid) {
        const std::size_t numTags = static_cast<std::size_t>(std::count(m_ids.begin(), m_ids.end(), ',') + 1);
        rGrid.Reset(points, static_cast<std::int64_t>(numTags));
        const long long firstMs = startSeconds * 1000;
        const long long lastMs = (startSeconds + intervalSeconds * (points - 1)) * 1000;
        ReadBounds(firstMs, lastMs, numTags);
        const std::string copy =
            "COPY (SELECT t.ord, s.time, s.number FROM unnest('" + m_ids + "'::int8[]) WITH ORDINALITY AS t(id, ord)"
            " CROSS JOIN LATERAL (SELECT time, number FROM samples WHERE tag = t.id AND time > to_timestamp(" +
            std::to_string(firstMs) + " / 1000.0) AND time <= to_timestamp(" + std::to_string(lastMs) +
            " / 1000.0) ORDER BY time) s) TO STDOUT (FORMAT binary)";
        PQclear(Check(m_pConnection, PQexec(m_pConnection, copy.c_str()), "the direct COPY"));
        Walker walker{rGrid, firstMs, intervalSeconds * 1000, false, Sample{}, 0};
        std::size_t tag = 0;
        walker.Start(m_before[0], m_after[0]);
        char* pBuffer = nullptr;
        bool header = true;
        int length = 0;
        while ((length = PQgetCopyData(m_pConnection, &pBuffer, 0)) > 0) {
            // The first message starts with the signature, the flags and an
            // empty extension area; the last is the trailer alone.
            const char* p = pBuffer + (header ? 19 : 0);
            const bool rowFollows = length > (header ? 19 : 0) && BigEndian(p, 2) != 0xFFFF;
            header = false;
            if (!rowFollows) {
                PQfreemem(pBuffer);
                continue;
            }
            // Three fields, each behind its length: ord (int8), time, number.
            const auto ord = static_cast<std::size_t>(BigEndian(p + 6, 8));
            if (BigEndian(p + 26, 4) != 8) Fail("the benchmark reads tags without null samples");
            const Sample sample{TimeMsAt(p + 18), DoubleAt(p + 30)};
            PQfreemem(pBuffer);
            while (tag + 1 < ord) {
                walker.Finish(tag, m_after[tag]);
                ++tag;
                walker.Start(m_before[tag], m_after[tag]);
            }
            walker.Next(tag, sample);
        }
        if (length == -2) Fail(std::string("the direct COPY: ") + PQerrorMessage(m_pConnection));
        PQclear(Check(m_pConnection, PQgetResult(m_pConnection), "the end of the direct COPY"));
        for (; tag < numTags; ++tag) {
            walker.Finish(tag, m_after[tag]);
            if (tag + 1 < numTags) walker.Start(m_before[tag + 1], m_after[tag + 1]);
        }
    }

private:
    // One tag's walk down its column: the observations up to each sample
    // get their values as the sample arrives.
    struct Walker {
        bench::FloatGrid& rGrid;
        long long firstMs;
        long long intervalMs;
        bool haveBefore = false;
        Sample before;
        std::int64_t row = 0;

        void Start(const Sample* pBefore, const Sample*) {
            haveBefore = pBefore != nullptr;
            if (haveBefore) before = *pBefore;
            row = 0;
        }
        // Every observation before `next` lies between `before` and it.
        void Next(std::size_t column, const Sample& next) {
            for (; row < rGrid.rows; ++row) {
                const long long ms = firstMs + row * intervalMs;
                if (ms >= next.ms) break;
                if (!haveBefore) continue;
                double value = before.number;
                if (before.ms != ms) {
                    value = bench::Between(before.number, next.number,
                                           static_cast<double>(ms - before.ms) / static_cast<double>(next.ms - before.ms));
                }
                rGrid.Set(row, static_cast<std::int64_t>(column), static_cast<float>(value));
            }
            before = next;
            haveBefore = true;
        }
        // The sample after the last observation, if any, ends the walk;
        // without it the last sample holds.
        void Finish(std::size_t column, const Sample* pAfter) {
            if (pAfter != nullptr) {
                Next(column, *pAfter);
                return;
            }
            for (; row < rGrid.rows && haveBefore; ++row) {
                rGrid.Set(row, static_cast<std::int64_t>(column), static_cast<float>(before.number));
            }
        }
    };

    void ReadBounds(long long firstMs, long long lastMs, std::size_t numTags) {
        const std::string first = std::to_string(firstMs);
        const std::string last = std::to_string(lastMs);
        const char* values[] = {m_ids.c_str(), first.c_str(), last.c_str()};
        PGresult* pResult = Check(
            m_pConnection, PQexecPrepared(m_pConnection, "direct_bounds", 3, values, nullptr, nullptr, 1), "the bounds");
        if (static_cast<std::size_t>(PQntuples(pResult)) != numTags) Fail("the bounds have a row per tag");
        m_beforeSamples.assign(numTags, Sample{});
        m_afterSamples.assign(numTags, Sample{});
        m_before.assign(numTags, nullptr);
        m_after.assign(numTags, nullptr);
        for (std::size_t t = 0; t < numTags; ++t) {
            const int row = static_cast<int>(t);
            if (!PQgetisnull(pResult, row, 0) && !PQgetisnull(pResult, row, 1)) {
                m_beforeSamples[t] = {TimeMsAt(PQgetvalue(pResult, row, 0)), DoubleAt(PQgetvalue(pResult, row, 1))};
                m_before[t] = &m_beforeSamples[t];
            }
            if (!PQgetisnull(pResult, row, 2) && !PQgetisnull(pResult, row, 3)) {
                m_afterSamples[t] = {TimeMsAt(PQgetvalue(pResult, row, 2)), DoubleAt(PQgetvalue(pResult, row, 3))};
                m_after[t] = &m_afterSamples[t];
            }
        }
        PQclear(pResult);
    }

    PGconn* m_pConnection;
    std::string m_ids;
    std::vector<Sample> m_beforeSamples;
    std::vector<Sample> m_afterSamples;
    std::vector<const Sample*> m_before;
    std::vector<const Sample*> m_after;
};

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

std::string ServerConfiguration(const std::string& conninfo) {
    std::string braced;
    for (char c : conninfo) braced += c == '}' ? std::string("}}") : std::string(1, c);
    return "Backend=PostgreSQL;Connection={" + braced + "};LogLevel=Error";
}

// A side of the comparison: a name and a host's turn.
struct Side {
    const char* name;
    std::function<void()> turn;
    std::vector<double> times;
    std::vector<double> faults;
};

void RunAll(const Options& options, PGconn* pConnection, const Selection& selection) {
    const long long end = selection.lastSampleSeconds;
    const long long start = end - 60LL * (options.points - 1);
    bench::PluginDriver driver(kelbo2cli::DefaultPluginPath());
    struct PluginConnection {
        kelbo2_connection_struct* hConnection;
        std::vector<kelbo2_tag_struct*> tags;
    };
    auto open = [&](const std::string& configuration) {
        PluginConnection connection{driver.OpenConfigured(configuration), {}};
        connection.tags = kelbo2cli::PathResolver(driver.Api(), connection.hConnection).FindTags(selection.paths);
        return connection;
    };
    const PluginConnection server = open(ServerConfiguration(options.conninfo));
    std::vector<PluginConnection> file;
    if (!options.file.empty()) file.push_back(open("Database=" + options.file + ";LogLevel=Error"));
    DirectServerReader direct(pConnection, selection);

    std::vector<kelbo2_vector_struct*> vectors(static_cast<std::size_t>(options.points));
    bench::FloatGrid grid;
    auto readPlugin = [&](const PluginConnection& connection) {
        driver.ReadHistorical(connection.hConnection, connection.tags, static_cast<kelbo2_long>(start), 60, vectors);
    };
    // The same values from both, bit for bit, before anything is timed.
    readPlugin(server);
    direct.Read(start, 60, options.points, grid);
    const std::string difference = bench::FirstDifference(driver.ToGrid(vectors), grid);
    driver.FreeAll(vectors);
    grid.Release();
    if (!difference.empty()) Fail("the plug-in's values differ from the direct program's: " + difference);

    volatile double sink = 0;
    std::vector<Side> sides;
    auto runs = [&](const char* side) { return options.only.empty() || options.only == side; };
    if (runs("direct")) {
        sides.push_back({"direct libpq, bounds and binary COPY", [&] {
                             direct.Read(start, 60, options.points, grid);
                             sink = sink + grid.Walk();
                             grid.Release();
                         }, {}, {}});
    }
    auto pluginTurn = [&](const PluginConnection& connection) {
        return [&] {
            readPlugin(connection);
            sink = sink + driver.Walk(vectors);
            driver.FreeAll(vectors);
        };
    };
    if (runs("plugin")) sides.push_back({"through the plug-in", pluginTurn(server), {}, {}});
    if (runs("file") && !file.empty()) sides.push_back({"the file, through the plug-in", pluginTurn(file[0]), {}, {}});
    // In turns, each round starting with the next side, so that each sees the
    // same state of the server and its caches; the heap gives its free memory
    // back after every turn, as a host's does between reads.
    for (int round = 0; round < options.repeat; ++round) {
        for (std::size_t k = 0; k < sides.size(); ++k) {
            Side& side = sides[(k + static_cast<std::size_t>(round)) % sides.size()];
            const std::int64_t faults = bench::MinorFaults();
            const std::int64_t begin = bench::NowNs();
            side.turn();
            side.times.push_back(static_cast<double>(bench::NowNs() - begin));
            side.faults.push_back(static_cast<double>(bench::MinorFaults() - faults));
            bench::ReturnFreeMemory();
        }
    }
    const double cells = static_cast<double>(options.tags) * options.points;
    std::printf("historical read of %d tags x %d points, %d turns each (read, walk every cell, free)\n", options.tags,
                options.points, options.repeat);
    for (const Side& side : sides) {
        std::printf("  %-38s median %8.2f ms  %6.1f ns per cell  %6.0f page faults\n", side.name,
                    bench::Median(side.times) / 1e6, bench::Median(side.times) / cells, bench::Median(side.faults));
    }
    if (options.only.empty()) {
        std::printf("  plug-in / direct: %.2fx in the median (target 1.1x)\n",
                    bench::Median(sides[1].times) / bench::Median(sides[0].times));
    }
    driver.Close(server.hConnection);
    for (const PluginConnection& connection : file) driver.Close(connection.hConnection);
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    PGconn* pConnection = PQconnectdb(options.conninfo.c_str());
    if (PQstatus(pConnection) != CONNECTION_OK) Fail(std::string("cannot connect: ") + PQerrorMessage(pConnection));
    const Selection selection = SelectTags(pConnection, options.tags);
    try {
        RunAll(options, pConnection, selection);
    } catch (const std::exception& e) {
        Fail(e.what());
    }
    PQfinish(pConnection);
    return 0;
}
