// Historical reads on many threads at once: through the plug-in, the threads
// spread over a fixed number of connections, against as many direct readers
// as threads, each with its own SQLite connection.  A thread's turn is a
// host's loop (read, walk every cell, free), and the figure is the cells that
// all threads together read per second; medians of interleaved repetitions.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/DirectReader.h"
#include "bench/Measure.h"
#include "bench/PluginDriver.h"
#include "bench/Report.h"
#include "bench/Sections.h"

namespace bench {

namespace {

// Runs work(t) on `threads` threads that all start at once; the nanoseconds
// until the last is done.
double RunTogether(int threads, const std::function<void(int)>& work) {
    // Threads that start early wait at the go flag until every thread has counted itself in ready.
    // Without this the first ones would run part of their work alone, before the last thread
    // exists.
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop changes it while earlier threads still run. The
        // rest is captured by reference, which holds because all threads are joined before the
        // function returns.
        pool.emplace_back([&, t] {
            ready.fetch_add(1);
            while (!go.load()) std::this_thread::yield();
            work(t);
        });
    }
    while (ready.load() < threads) std::this_thread::yield();
    // The clock is read before the flag is set, so no work can come before the start, and the
    // returned time leaves out the creation of the threads.
    const std::int64_t start = NowNs();
    go.store(true);
    for (std::thread& thread : pool) thread.join();
    return static_cast<double>(NowNs() - start);
}

// Each thread reads, walks and frees a read of the size of the table's dense
// reads (10^6 cells), twice.
struct Setup {
    int tags = 100;
    std::int64_t points = 10000;
    int readsPerThread = 2;
};

// Opens its connections in the constructor, so a turn pays only for reading. m_tags[c] holds the
// tag handles obtained from m_connections[c], and the two must be used together. The driver is
// held by reference and must outlive this object.
class PluginReaders {
public:
    PluginReaders(const PluginDriver& driver, const std::string& file, int connections, int tags)
        : m_driver(driver) {
        for (int c = 0; c < connections; ++c) {
            m_connections.push_back(driver.Open(file));
            m_tags.push_back(driver.TagsOf(m_connections.back(), 0));
            // Cuts the list to the wanted number of tags. The file must offer at least that many,
            // since resize would fill a shorter list up with null handles.
            m_tags.back().resize(static_cast<std::size_t>(tags));
        }
    }
    ~PluginReaders() {
        for (kelbo2_connection_struct* hConnection : m_connections) m_driver.Close(hConnection);
    }
    // A copy would close the same connections a second time in its destructor.
    PluginReaders(const PluginReaders&) = delete;
    PluginReaders& operator=(const PluginReaders&) = delete;

    // One turn of thread t: on connection t modulo their number.
    double Turn(int t, std::int64_t points) const {
        // With 16 connections, threads 1 and 17 both get connection 1, so 32 threads share them
        // two by two. With one connection every thread gets index 0.
        const std::size_t c = static_cast<std::size_t>(t) % m_connections.size();
        std::vector<kelbo2_vector_struct*> vectors(static_cast<std::size_t>(points));
        m_driver.ReadHistorical(m_connections[c], m_tags[c], kFirstObservationSeconds, kObservationSeconds, vectors);
        // The walk has to come before FreeAll, because it reads the vectors' cells.
        const double sum = m_driver.Walk(vectors);
        m_driver.FreeAll(vectors);
        return sum;
    }

private:
    const PluginDriver& m_driver;
    std::vector<kelbo2_connection_struct*> m_connections;
    std::vector<std::vector<kelbo2_tag_struct*>> m_tags;
};

// Unlike the plug-in side there is no modulo here: thread t uses reader t alone, so there must be
// at least as many readers as threads.
class DirectReaders {
public:
    DirectReaders(const std::string& file, int readers, int tags) {
        for (int r = 0; r < readers; ++r) {
            m_readers.push_back(std::make_unique<DirectReader>(file));
            m_tags.push_back(m_readers.back()->TagsOf("Dense"));
            m_tags.back().resize(static_cast<std::size_t>(tags));
        }
    }
    double Turn(int t, std::int64_t points) const {
        // The grid is local to the turn, so threads running at once never write to the same one.
        FloatGrid grid;
        const auto r = static_cast<std::size_t>(t);
        m_readers[r]->ReadHistorical(m_tags[r], kFirstObservationSeconds, kObservationSeconds, points, grid);
        return grid.Walk();
    }

private:
    std::vector<std::unique_ptr<DirectReader>> m_readers;
    std::vector<std::vector<DirectTag>> m_tags;
};

// The plug-in connections stay open across all thread counts, while the direct readers are built
// anew for each count, one per thread.
void RunCurve(const Options& options, const PluginDriver& driver, const std::string& file, int connections,
              const std::vector<int>& threadCounts, const Setup& setup) {
    PluginReaders plugin(driver, file, connections, setup.tags);
    double pluginOne = 0;
    double directOne = 0;
    for (int threads : threadCounts) {
        DirectReaders direct(file, threads, setup.tags);
        // Each thread adds only to its own element, so the sums need no lock.
        std::vector<double> sums(static_cast<std::size_t>(threads));
        auto loop = [&](auto&& turn) {
            // turn is copied into the returned callable so that it does not depend on the
            // parameter of loop. The other captures are references to locals that outlive the call
            // to Interleaved.
            return [&, turn] {
                RunTogether(threads, [&](int t) {
                    for (int i = 0; i < setup.readsPerThread; ++i) sums[static_cast<std::size_t>(t)] += turn(t);
                });
            };
        };
        const auto [pluginSide, directSide] = Interleaved(
            options.repetitions,
            loop([&](int t) { return options.Runs("plugin") ? plugin.Turn(t, setup.points) : 0.0; }),
            loop([&](int t) { return options.Runs("reference") ? direct.Turn(t, setup.points) : 0.0; }));
        // The product is formed in 64 bits. For 32 threads it is 32 * 2 * 100 * 10000 = 64 million
        // cells; if they took 2e9 ns, the rate would be 32 M cells/s.
        const double cells = static_cast<double>(std::int64_t{threads} * setup.readsPerThread * setup.tags * setup.points);
        const double pluginRate = cells / pluginSide.ns * 1e9;
        const double directRate = cells / directSide.ns * 1e9;
        // The first thread count is the base of every later speed-up, so the list has to begin
        // with 1 for the row's "over one thread" to hold.
        if (threads == threadCounts.front()) {
            pluginOne = pluginRate / threads;
            directOne = directRate / threads;
        }
        // The direct rate is the numerator, which makes the ratio the plug-in's time over the
        // direct time: 50 against 40 M cells/s gives 1.25x, the plug-in being slower.
        PrintRow("historical reads on " + std::to_string(threads) + " threads, " + std::to_string(connections) +
                     (connections == 1 ? " connection" : " connections") + " (direct: " + std::to_string(threads) +
                     " readers)",
                 Fixed(pluginRate / 1e6, 1) + " M cells/s", Fixed(directRate / 1e6, 1) + " M cells/s",
                 Ratio(directRate, pluginRate),
                 "speed-up over one thread " + Fixed(pluginRate / pluginOne, 1) + " (direct " +
                     Fixed(directRate / directOne, 1) + "); " + Fixed(pluginSide.faults / threads / setup.readsPerThread, 0) +
                     " page faults per read (direct " +
                     Fixed(directSide.faults / threads / setup.readsPerThread, 0) + ")",
                 connections == 1 ? "-" : "scales as the direct program");
    }
}

}  // namespace

void RunThreads(const Options& options) {
    const SamplesShape& shape = options.shapes.samples;
    const std::string file = SamplesFile(options.dataFolder, shape);
    const bool small = shape.points < 10000;
    Setup setup;
    // A smaller read of 100 * 200 = 20,000 cells, done four times per thread, for data with fewer
    // points than the normal read asks for.
    if (small) setup = {100, 200, 4};
    const std::vector<int> threadCounts = small ? std::vector<int>{1, 2, 4} : std::vector<int>{1, 2, 4, 8, 16, 32};
    PluginDriver driver(options.pluginPath);
    RunCurve(options, driver, file, small ? 4 : 16, threadCounts, setup);
    // The same curve with all threads on one connection shows what sharing it costs compared with
    // the run above.
    if (!small) RunCurve(options, driver, file, 1, threadCounts, setup);
}

}  // namespace bench
