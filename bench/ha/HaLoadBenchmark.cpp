// Many hosts at once against one historian: a few processes, each with many
// threads and a plug-in connection each (loaded from its file as a host loads
// it), read a mix of current values and short histories for a fixed time.
// Every answer is checked against the one that the process read before the
// run began, so a wrong value is counted, not only a failed call.  Reports
// reads per second, values per second, the 50th and 99th percentile of a
// read's time, errors and wrong answers, and when errors came (seconds from
// the start: the first, the last, and the first good read after it), which
// gives the outage of a failover that happens during the run.
//
//   kelbo-bench-ha CONFIGURATION --select CONNINFO [--processes N] [--threads N]
//                  [--seconds N] [--tags N] [--points N] [--label TEXT]
//
// CONNINFO reaches the same database directly, to choose the tags: the first
// interpolated ones of the sample plant (kelbo-generate-plant --postgres) and
// the time of their newest sample.
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tools/kelbo2/Api.h"
#include "tools/kelbo2/PathResolver.h"
#include "tools/kelbo2/PluginLibrary.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string configuration;
    std::string select;
    std::string label = "run";
    int processes = 5;
    int threads = 100;
    int seconds = 60;
    int tags = 20;
    int points = 60;
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "kelbo-bench-ha: %s\n", message.c_str());
    std::exit(1);
}

struct Selection {
    std::vector<std::string> paths;
    long long lastSampleSeconds = 0;
};

Selection SelectTags(const std::string& conninfo, int count) {
    PGconn* pConnection = PQconnectdb(conninfo.c_str());
    if (PQstatus(pConnection) != CONNECTION_OK) Fail(std::string("cannot connect: ") + PQerrorMessage(pConnection));
    const std::string sql =
        "WITH RECURSIVE tree (id, path) AS (SELECT id, name FROM nodes WHERE parent IS NULL"
        " UNION ALL SELECT n.id, tree.path || '/' || n.name FROM nodes n JOIN tree ON n.parent = tree.id)"
        " SELECT tree.path || '/' || t.name, (SELECT floor(extract(epoch FROM max(time))) FROM samples"
        " WHERE tag = t.id) FROM tags t JOIN tree ON tree.id = t.node"
        " WHERE t.value_type IN ('float', 'double') AND NOT t.step ORDER BY t.id LIMIT " + std::to_string(count);
    PGresult* pResult = PQexec(pConnection, sql.c_str());
    if (PQresultStatus(pResult) != PGRES_TUPLES_OK) Fail(std::string("selecting the tags: ") + PQerrorMessage(pConnection));
    Selection selection;
    for (int i = 0; i < PQntuples(pResult); ++i) {
        selection.paths.emplace_back(PQgetvalue(pResult, i, 0));
        selection.lastSampleSeconds = std::max(selection.lastSampleSeconds, std::atoll(PQgetvalue(pResult, i, 1)));
    }
    PQclear(pResult);
    PQfinish(pConnection);
    if (static_cast<int>(selection.paths.size()) < count) Fail("the database has fewer interpolated tags than --tags");
    return selection;
}

// What one process sends back: its counts, then every read's time in
// microseconds, then the times of its errors in milliseconds from the start.
struct Counts {
    long long reads = 0;
    long long values = 0;
    long long errors = 0;
    long long wrong = 0;
    long long latencies = 0;
    long long errorTimes = 0;
    long long lastGoodMs = -1;  // the first good read after the last error, per process
};

// A read's answer, every cell as its float (NaN for none), for comparison.
using Answer = std::vector<float>;

bool TakeCells(const kelbo2cli::Api& api, kelbo2_vector_struct* hVector, Answer& rAnswer) {
    unsigned int length = 0;
    api.vectorGetLength(hVector, &length);
    for (unsigned int i = 0; i < length; ++i) {
        float value = std::nanf("");
        if (api.vectorGetFloat(hVector, i, &value) != KELBO2_STATUS_OK) value = std::nanf("");
        rAnswer.push_back(value);
    }
    api.vectorFree(hVector);
    return true;
}

// One read: current values when `history` is false, else `points` values a
// minute apart ending at the newest sample; false when the call failed.
bool Read(const kelbo2cli::Api& api, kelbo2_connection_struct* hConnection, std::vector<kelbo2_tag_struct*>& tags,
          bool history, const Options& options, long long last, Answer& rAnswer) {
    rAnswer.clear();
    if (!history) {
        kelbo2_vector_struct* hVector = nullptr;
        if (api.connectionReadCurrentData(hConnection, tags.data(), static_cast<unsigned>(tags.size()), &hVector) !=
            KELBO2_STATUS_OK) {
            return false;
        }
        return TakeCells(api, hVector, rAnswer);
    }
    std::vector<kelbo2_vector_struct*> rows(static_cast<std::size_t>(options.points), nullptr);
    const kelbo2_status_enum status = api.connectionReadHistoricalDataEx(
        hConnection, tags.data(), static_cast<unsigned>(tags.size()),
        static_cast<kelbo2_long>(last - 60LL * options.points), 60, static_cast<unsigned>(options.points), rows.data());
    if (status != KELBO2_STATUS_OK) return false;
    for (kelbo2_vector_struct* hRow : rows) TakeCells(api, hRow, rAnswer);
    return true;
}

bool SameAnswer(const Answer& a, const Answer& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::isnan(a[i]) != std::isnan(b[i])) return false;
        if (!std::isnan(a[i]) && a[i] != b[i]) return false;
    }
    return true;
}

void WriteAll(int fd, const void* pData, std::size_t bytes) {
    const char* p = static_cast<const char*>(pData);
    while (bytes > 0) {
        const ssize_t wrote = write(fd, p, bytes);
        if (wrote <= 0) std::_Exit(3);
        p += wrote;
        bytes -= static_cast<std::size_t>(wrote);
    }
}

bool ReadAll(int fd, void* pData, std::size_t bytes) {
    char* p = static_cast<char*>(pData);
    while (bytes > 0) {
        const ssize_t got = read(fd, p, bytes);
        if (got <= 0) return false;
        p += got;
        bytes -= static_cast<std::size_t>(got);
    }
    return true;
}

// One process's run; writes its results to `fd`.
void RunProcess(const Options& options, const Selection& selection, Clock::time_point start, int fd) {
    kelbo2cli::PluginLibrary plugin(kelbo2cli::DefaultPluginPath());
    const kelbo2cli::Api& api = plugin.Functions();
    api.initialize();
    struct Worker {
        kelbo2_connection_struct* hConnection = nullptr;
        std::vector<kelbo2_tag_struct*> tags;
        std::vector<std::uint32_t> latencies;
        std::vector<std::uint32_t> errorTimes;
        long long values = 0;
        long long wrong = 0;
        long long lastGoodMs = -1;
    };
    std::vector<Worker> workers(static_cast<std::size_t>(options.threads));
    // The connections open one after another, before the clock starts.
    for (Worker& rWorker : workers) {
        if (api.connectionOpen(options.configuration.c_str(), &rWorker.hConnection) != KELBO2_STATUS_OK) {
            Fail("a connection cannot open");
        }
        kelbo2cli::PathResolver resolver(api, rWorker.hConnection);
        rWorker.tags = resolver.FindTags(selection.paths);
    }
    Answer expected[2];
    for (int history = 0; history < 2; ++history) {
        if (!Read(api, workers[0].hConnection, workers[0].tags, history == 1, options, selection.lastSampleSeconds,
                  expected[history])) {
            Fail("the reference read failed");
        }
    }
    const Clock::time_point end = start + std::chrono::seconds(options.seconds);
    std::this_thread::sleep_until(start);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < workers.size(); ++t) {
        threads.emplace_back([&, t] {
            Worker& rWorker = workers[t];
            Answer answer;
            bool history = t % 2 == 1;
            bool failedSince = false;
            while (Clock::now() < end) {
                const Clock::time_point began = Clock::now();
                const bool ok = Read(api, rWorker.hConnection, rWorker.tags, history, options,
                                     selection.lastSampleSeconds, answer);
                const Clock::time_point done = Clock::now();
                const auto sinceStart = std::chrono::duration_cast<std::chrono::milliseconds>(done - start).count();
                if (!ok) {
                    rWorker.errorTimes.push_back(static_cast<std::uint32_t>(sinceStart));
                    failedSince = true;
                    // A host would try again a little later.
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                } else {
                    rWorker.latencies.push_back(static_cast<std::uint32_t>(
                        std::chrono::duration_cast<std::chrono::microseconds>(done - began).count()));
                    rWorker.values += static_cast<long long>(answer.size());
                    if (!SameAnswer(answer, expected[history ? 1 : 0])) ++rWorker.wrong;
                    if (failedSince) {
                        failedSince = false;
                        rWorker.lastGoodMs = sinceStart;
                    }
                }
                history = !history;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    Counts counts;
    std::vector<std::uint32_t> latencies;
    std::vector<std::uint32_t> errorTimes;
    for (Worker& rWorker : workers) {
        counts.values += rWorker.values;
        counts.wrong += rWorker.wrong;
        counts.lastGoodMs = std::max(counts.lastGoodMs, rWorker.lastGoodMs);
        latencies.insert(latencies.end(), rWorker.latencies.begin(), rWorker.latencies.end());
        errorTimes.insert(errorTimes.end(), rWorker.errorTimes.begin(), rWorker.errorTimes.end());
        api.connectionClose(rWorker.hConnection);
    }
    api.uninitialize();
    counts.reads = static_cast<long long>(latencies.size() + errorTimes.size());
    counts.errors = static_cast<long long>(errorTimes.size());
    counts.latencies = static_cast<long long>(latencies.size());
    counts.errorTimes = static_cast<long long>(errorTimes.size());
    WriteAll(fd, &counts, sizeof counts);
    WriteAll(fd, latencies.data(), latencies.size() * sizeof(std::uint32_t));
    WriteAll(fd, errorTimes.data(), errorTimes.size() * sizeof(std::uint32_t));
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option.rfind("--", 0) != 0) {
            options.configuration = option;
            continue;
        }
        if (i + 1 >= argc) Fail("missing value for " + option);
        const std::string value = argv[++i];
        if (option == "--select") { options.select = value; continue; }
        if (option == "--label") { options.label = value; continue; }
        const int number = std::atoi(value.c_str());
        if (number <= 0) Fail("bad value for " + option);
        if (option == "--processes") options.processes = number;
        else if (option == "--threads") options.threads = number;
        else if (option == "--seconds") options.seconds = number;
        else if (option == "--tags") options.tags = number;
        else if (option == "--points") options.points = number;
        else Fail("unknown option " + option);
    }
    if (options.configuration.empty() || options.select.empty()) {
        Fail("usage: kelbo-bench-ha CONFIGURATION --select CONNINFO [--processes N] [--threads N] [--seconds N]");
    }
    return options;
}

double Percentile(std::vector<std::uint32_t>& rValues, double fraction) {
    if (rValues.empty()) return 0;
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(rValues.size() - 1));
    std::nth_element(rValues.begin(), rValues.begin() + static_cast<std::ptrdiff_t>(at), rValues.end());
    return rValues[at] / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    const Selection selection = SelectTags(options.select, options.tags);
    // Every process opens its connections first; the clock starts for all at
    // once, a generous while later.
    const Clock::time_point start = Clock::now() + std::chrono::seconds(10 + options.threads / 10);
    std::vector<std::pair<pid_t, int>> children;
    for (int p = 0; p < options.processes; ++p) {
        int fds[2];
        if (pipe(fds) != 0) Fail("no pipe");
        const pid_t child = fork();
        if (child < 0) Fail("cannot fork");
        if (child == 0) {
            close(fds[0]);
            RunProcess(options, selection, start, fds[1]);
            close(fds[1]);
            std::_Exit(0);
        }
        close(fds[1]);
        children.emplace_back(child, fds[0]);
    }
    Counts total;
    std::vector<std::uint32_t> latencies;
    std::vector<std::uint32_t> errorTimes;
    bool complete = true;
    for (const auto& child : children) {
        Counts counts;
        if (!ReadAll(child.second, &counts, sizeof counts)) {
            complete = false;
        } else {
            std::vector<std::uint32_t> some(static_cast<std::size_t>(counts.latencies));
            std::vector<std::uint32_t> errors(static_cast<std::size_t>(counts.errorTimes));
            complete = ReadAll(child.second, some.data(), some.size() * sizeof(std::uint32_t)) &&
                       ReadAll(child.second, errors.data(), errors.size() * sizeof(std::uint32_t)) && complete;
            latencies.insert(latencies.end(), some.begin(), some.end());
            errorTimes.insert(errorTimes.end(), errors.begin(), errors.end());
            total.reads += counts.reads;
            total.values += counts.values;
            total.errors += counts.errors;
            total.wrong += counts.wrong;
            total.lastGoodMs = std::max(total.lastGoodMs, counts.lastGoodMs);
        }
        close(child.second);
        int status = 0;
        waitpid(child.first, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) complete = false;
    }
    const double seconds = options.seconds;
    std::printf("| %s | %d | %lld | %.0f | %.0f | %.2f | %.2f | %lld | %lld |", options.label.c_str(),
                options.processes * options.threads, total.reads, static_cast<double>(total.reads) / seconds,
                static_cast<double>(total.values) / seconds,
                Percentile(latencies, 0.5), Percentile(latencies, 0.99), total.errors, total.wrong);
    if (!errorTimes.empty()) {
        const auto bounds = std::minmax_element(errorTimes.begin(), errorTimes.end());
        std::printf(" errors from %.1f s to %.1f s; every host read again by %.1f s |", *bounds.first / 1000.0,
                    *bounds.second / 1000.0, static_cast<double>(total.lastGoodMs) / 1000.0);
    } else {
        std::printf(" none |");
    }
    std::printf("\n");
    if (!complete) Fail("a process did not finish its run");
    return total.wrong == 0 ? 0 : 2;
}
