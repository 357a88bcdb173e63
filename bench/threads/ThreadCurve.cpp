// kelbo-bench-threads: the thread curve.  Historical reads on 1, 2, 4, 8, 16
// and 32 threads through ONE connection of the plug-in (loaded by path, each
// read as a host makes it: read, walk every cell through the exported
// getters, free) against as many direct readers, each with a connection of
// its own.  Every thread makes the same number of reads; the figure is the
// wall time from the start of all to the end of the last, median of
// repetitions that alternate the two sides.
//   kelbo-bench-threads --data DIR --plugin FILE [--small] [--repetitions N]
//                       [--server CONNINFO] [--threads 1,2,4,...] [--print-file]
// With --server the same curve runs on the server backend against direct
// libpq readers, on a database loaded from the same file (kelbo-load);
// --print-file only writes that file when it is missing and prints its path.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/Measure.h"
#include "bench/threads/CurveRule.h"
#include "bench/threads/CurveData.h"
#include "bench/threads/FileReader.h"
#include "bench/threads/ServerReader.h"
#include "tools/kelbo2/PluginLibrary.h"

namespace threadcurve {
namespace {

using kelbo2cli::Check;

struct Options {
    std::string dataFolder;
    std::string pluginPath;
    std::string server;
    CurveShape shape{64, 10'000, 8};
    int readsPerThread = 16;
    int repetitions = 5;
    std::vector<int> threads{1, 2, 4, 8, 16, 32};
    bool printFile = false;  // only write the file when missing and print its path
};

// Starts the threads' reads together.
class StartLine {
public:
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// `threads` threads each run `read(thread)` `reads` times, after `prepare`
// (untimed, for a direct reader's connection); the wall time of the reads.
double TimeThreads(int threads, int reads, const std::function<void(int)>& prepare,
                   const std::function<void(int)>& read) {
    StartLine start;
    std::atomic<int> ready{0};
    std::vector<std::thread> pool;
    std::exception_ptr failure;
    std::mutex failureMutex;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            try {
                prepare(t);
                ++ready;
                start.Wait();
                for (int r = 0; r < reads; ++r) read(t);
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureMutex);
                if (!failure) failure = std::current_exception();
                ++ready;
            }
        });
    }
    while (ready < threads) std::this_thread::yield();
    const std::int64_t begin = bench::NowNs();
    start.Open();
    for (std::thread& thread : pool) thread.join();
    const std::int64_t end = bench::NowNs();
    if (failure) std::rethrow_exception(failure);
    return static_cast<double>(end - begin);
}

// One connection of the plug-in, its tags of node "Curve".
class PluginSide {
public:
    PluginSide(const std::string& pluginPath, const std::string& configuration) : m_library(pluginPath) {
        Check(Api().initialize(), "kelbo2_initialize");
        Check(Api().connectionOpen(configuration.c_str(), &m_hConnection), "kelbo2_connectionOpen");
        kelbo2_node_struct* hNode = nullptr;
        Check(Api().connectionGetNode(m_hConnection, 0, &hNode), "kelbo2_connectionGetNode");
        unsigned int numTags = 0;
        Check(Api().nodeGetNumTags(hNode, &numTags), "kelbo2_nodeGetNumTags");
        m_tags.resize(numTags);
        for (unsigned int i = 0; i < numTags; ++i) Check(Api().nodeGetTag(hNode, i, &m_tags[i]), "kelbo2_nodeGetTag");
    }
    ~PluginSide() {
        Api().connectionClose(m_hConnection);
        Api().uninitialize();
    }
    PluginSide(const PluginSide&) = delete;
    PluginSide& operator=(const PluginSide&) = delete;

    // A host's read: the vectors, every cell through the getters into the
    // grid, and the vectors freed.
    void Read(std::size_t firstTag, std::size_t numTags, std::int64_t count, bench::FloatGrid& rGrid) const {
        std::vector<kelbo2_vector_struct*> vectors(static_cast<std::size_t>(count));
        Check(Api().connectionReadHistoricalDataEx(m_hConnection, m_tags.data() + firstTag,
                                                   static_cast<unsigned int>(numTags), kFirstObservationSeconds,
                                                   kObservationSeconds, static_cast<unsigned int>(count),
                                                   vectors.data()),
              "kelbo2_connectionReadHistoricalDataEx");
        rGrid.Reset(count, static_cast<std::int64_t>(numTags));
        for (std::size_t r = 0; r < vectors.size(); ++r) {
            for (unsigned int c = 0; c < numTags; ++c) {
                kelbo2_value_type_enum eType = KELBO2_VALUE_NULL;
                Check(Api().vectorGetType(vectors[r], c, &eType), "kelbo2_vectorGetType");
                if (eType != KELBO2_VALUE_FLOAT) continue;
                float value = 0;
                Check(Api().vectorGetFloat(vectors[r], c, &value), "kelbo2_vectorGetFloat");
                rGrid.Set(static_cast<std::int64_t>(r), c, value);
            }
        }
        for (kelbo2_vector_struct* hVector : vectors) Api().vectorFree(hVector);
    }
    std::size_t NumTags() const { return m_tags.size(); }

private:
    const kelbo2cli::Api& Api() const { return m_library.Functions(); }

    kelbo2cli::PluginLibrary m_library;
    kelbo2_connection_struct* m_hConnection = nullptr;
    std::vector<kelbo2_tag_struct*> m_tags;
};

// What the direct side opens for each thread, and its read.
class DirectSide {
public:
    virtual ~DirectSide() = default;
    virtual void Open(int thread) = 0;
    virtual void Read(int thread, const std::vector<CurveTag>& tags, std::int64_t count, bench::FloatGrid& rGrid) = 0;
    virtual void CloseAll() = 0;
};

template <class Reader>
class Readers final : public DirectSide {
public:
    explicit Readers(std::string where) : m_where(std::move(where)) {}
    void Open(int thread) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_readers.size() <= static_cast<std::size_t>(thread)) m_readers.resize(static_cast<std::size_t>(thread) + 1);
        if (!m_readers[static_cast<std::size_t>(thread)]) {
            m_readers[static_cast<std::size_t>(thread)] = std::make_unique<Reader>(m_where);
        }
    }
    void Read(int thread, const std::vector<CurveTag>& tags, std::int64_t count, bench::FloatGrid& rGrid) override {
        Reader* pReader = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            pReader = m_readers[static_cast<std::size_t>(thread)].get();
        }
        pReader->Read(tags, kFirstObservationSeconds, kObservationSeconds, count, rGrid);
    }
    void CloseAll() override { m_readers.clear(); }

private:
    std::string m_where;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Reader>> m_readers;
};

std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void RunCurve(const char* backend, const Options& options, const PluginSide& plugin, DirectSide& rDirect,
              const std::vector<CurveTag>& directTags) {
    const std::size_t perRead = static_cast<std::size_t>(options.shape.tagsPerRead);
    const std::size_t groups = std::max<std::size_t>(1, plugin.NumTags() / perRead);
    const std::int64_t count = options.shape.points;
    auto tagsOf = [&](int thread) {
        const std::size_t first = (static_cast<std::size_t>(thread) % groups) * perRead;
        return std::vector<CurveTag>(directTags.begin() + static_cast<std::ptrdiff_t>(first),
                                     directTags.begin() + static_cast<std::ptrdiff_t>(first + perRead));
    };
    // Both sides answer alike before anything is timed.
    {
        bench::FloatGrid fromPlugin;
        bench::FloatGrid fromDirect;
        plugin.Read(0, perRead, count, fromPlugin);
        rDirect.Open(0);
        rDirect.Read(0, tagsOf(0), count, fromDirect);
        const std::string difference = bench::FirstDifference(fromPlugin, fromDirect);
        if (!difference.empty()) throw std::runtime_error(std::string(backend) + ": the plug-in differs at " + difference);
    }
    std::printf("== threads, %s: %d reads per thread of %zu tags x %lld points; one connection against as many "
                "direct readers\n",
                backend, options.readsPerThread, perRead, static_cast<long long>(count));
    std::printf("| threads | plug-in, one connection | speed-up | direct readers | speed-up | ratio |\n");
    std::printf("|---|---|---|---|---|---|\n");
    double pluginOne = 0;
    double directOne = 0;
    for (const int threads : options.threads) {
        std::vector<bench::FloatGrid> grids(static_cast<std::size_t>(threads));
        std::vector<std::vector<CurveTag>> tags(static_cast<std::size_t>(threads));
        for (int t = 0; t < threads; ++t) tags[static_cast<std::size_t>(t)] = tagsOf(t);
        std::vector<double> pluginNs;
        std::vector<double> directNs;
        auto timePlugin = [&] {
            pluginNs.push_back(TimeThreads(
                threads, options.readsPerThread, [](int) {},
                [&](int t) {
                    plugin.Read((static_cast<std::size_t>(t) % groups) * perRead, perRead, count,
                                grids[static_cast<std::size_t>(t)]);
                }));
        };
        auto timeDirect = [&] {
            directNs.push_back(TimeThreads(
                threads, options.readsPerThread, [&](int t) { rDirect.Open(t); },
                [&](int t) {
                    rDirect.Read(t, tags[static_cast<std::size_t>(t)], count, grids[static_cast<std::size_t>(t)]);
                }));
        };
        // One untimed round first: the pool opens the sessions these threads
        // ask for, as the direct readers open their connections untimed.
        timePlugin();
        timeDirect();
        pluginNs.clear();
        directNs.clear();
        for (int r = 0; r < options.repetitions; ++r) {
            if (r % 2 == 0) {
                timePlugin();
                timeDirect();
            } else {
                timeDirect();
                timePlugin();
            }
        }
        // Reads per second over all threads.
        const double reads = static_cast<double>(threads) * options.readsPerThread;
        const double pluginRate = reads / (bench::Median(pluginNs) / 1e9);
        const double directRate = reads / (bench::Median(directNs) / 1e9);
        if (threads == 1 || pluginOne == 0) {
            pluginOne = pluginRate / threads;
            directOne = directRate / threads;
        }
        std::printf("| %d | %s reads/s | %sx | %s reads/s | %sx | %sx |\n", threads, Fixed(pluginRate, 1).c_str(),
                    Fixed(pluginRate / pluginOne, 2).c_str(), Fixed(directRate, 1).c_str(),
                    Fixed(directRate / directOne, 2).c_str(), Fixed(directRate / pluginRate, 2).c_str());
        std::fflush(stdout);
    }
    rDirect.CloseAll();
}

std::vector<int> ParseList(const std::string& text) {
    std::vector<int> values;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) values.push_back(std::stoi(item));
    if (values.empty()) throw std::invalid_argument("--threads needs a list");
    return values;
}

Options Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--small") {
            options.shape = {16, 1'000, 4};
            options.readsPerThread = 4;
            options.repetitions = 1;
        } else if (argument == "--data" && hasValue) {
            options.dataFolder = argv[++i];
        } else if (argument == "--plugin" && hasValue) {
            options.pluginPath = argv[++i];
        } else if (argument == "--server" && hasValue) {
            options.server = argv[++i];
        } else if (argument == "--repetitions" && hasValue) {
            options.repetitions = std::stoi(argv[++i]);
        } else if (argument == "--print-file") {
            options.printFile = true;
        } else if (argument == "--threads" && hasValue) {
            options.threads = ParseList(argv[++i]);
        } else {
            throw std::invalid_argument("unknown argument " + argument);
        }
    }
    if (options.dataFolder.empty() || options.pluginPath.empty()) {
        throw std::invalid_argument("--data DIR and --plugin FILE are required");
    }
    return options;
}

// The file's tags as the direct program finds them.
std::vector<CurveTag> DirectTags(const std::string& file) { return FileReader(file).Tags(); }

}  // namespace
}  // namespace threadcurve

int main(int argc, char** argv) {
    using namespace threadcurve;
    try {
        const Options options = Parse(argc, argv);
        const std::string file = CurveFile(options.dataFolder, options.shape);
        if (options.printFile) {
            std::printf("%s\n", file.c_str());
            return 0;
        }
        const std::vector<CurveTag> tags = DirectTags(file);
        if (options.server.empty()) {
            const PluginSide plugin(options.pluginPath, "Database=" + file + ";LogLevel=Error");
            Readers<FileReader> direct(file);
            RunCurve("SQLite file", options, plugin, direct, tags);
        } else {
            // The load keeps the file's ids, so the direct program's tags are
            // the file's.
            std::string braced;
            for (const char c : options.server) braced += c == '}' ? std::string("}}") : std::string(1, c);
            const PluginSide plugin(options.pluginPath,
                                    "Backend=PostgreSQL;Connection={" + braced + "};LogLevel=Error");
            Readers<ServerReader> direct(options.server);
            RunCurve("PostgreSQL server", options, plugin, direct, tags);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelbo-bench-threads: %s\n", e.what());
        return 1;
    }
}
