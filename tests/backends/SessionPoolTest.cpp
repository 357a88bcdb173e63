// A connection's pool of sessions grows with the threads that read at once,
// up to the configuration's Sessions, and no further, on the file and on the
// server alike.  Reads are held inside their snapshots by a writer's lock (an
// exclusive lock on the file, a lock on the samples table on the server), so
// that the number of reads in progress, and so of sessions lent, is known;
// releasing the lock lets every one of them finish.
// The support header comes first: it renames ::access before <unistd.h>.
#include "tests/backends/HistorianTestSupport.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "adapter/sqlite/Database.h"
#include "runtime/Array.h"
#include "tests/backends/BackendSupport.h"

#ifdef KELBO_HAVE_POSTGRESQL
#include <libpq-fe.h>

#include "adapter/postgres/PostgresConnection.h"
#endif

namespace historian_test {
namespace {

using Clock = std::chrono::steady_clock;

// What the store of either backend tells of its pool.
struct PoolCounts {
    std::size_t opened = 0;
    std::size_t most = 0;
};

PoolCounts Counts(const runtime::Ref<orvid::IConnection>& hConnection) {
    if (const auto hFile = std::dynamic_pointer_cast<historian::sqlite::SqliteConnection>(hConnection)) {
        return {hFile->Data().SessionsOpened(), hFile->Data().MostSessions()};
    }
#ifdef KELBO_HAVE_POSTGRESQL
    if (const auto hServer = std::dynamic_pointer_cast<historian::postgres::PostgresConnection>(hConnection)) {
        return {hServer->Data().SessionsOpened(), hServer->Data().MostSessions()};
    }
#endif
    throw std::logic_error("a connection of neither backend");
}

// Waits until the connection has opened `count` sessions, or the time is up;
// the sessions it opened by then.
std::size_t AwaitSessions(const runtime::Ref<orvid::IConnection>& hConnection, std::size_t count,
                          std::chrono::milliseconds most) {
    const Clock::time_point end = Clock::now() + most;
    while (Counts(hConnection).opened < count && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return Counts(hConnection).opened;
}

// Keeps every read of samples waiting while it lives.
class ReadBlocker {
public:
    virtual ~ReadBlocker() = default;
    // Lets the waiting reads go on.
    virtual void Release() = 0;
};

class FileBlocker final : public ReadBlocker {
public:
    explicit FileBlocker(const std::string& path) : m_writer(historian::sqlite::Database::OpenForWriting(path)) {
        m_writer.Execute("BEGIN EXCLUSIVE");
    }
    void Release() override { m_writer.Execute("COMMIT"); }

private:
    historian::sqlite::Database m_writer;
};

#ifdef KELBO_HAVE_POSTGRESQL
class ServerBlocker final : public ReadBlocker {
public:
    explicit ServerBlocker(const std::string& conninfo) : m_pConnection(PQconnectdb(conninfo.c_str())) {
        if (PQstatus(m_pConnection) != CONNECTION_OK) {
            const std::string reason = PQerrorMessage(m_pConnection);
            PQfinish(m_pConnection);
            throw std::runtime_error("cannot connect to hold the lock: " + reason);
        }
        Run("BEGIN; LOCK TABLE samples IN ACCESS EXCLUSIVE MODE");
    }
    ~ServerBlocker() override { PQfinish(m_pConnection); }
    ServerBlocker(const ServerBlocker&) = delete;
    ServerBlocker& operator=(const ServerBlocker&) = delete;
    void Release() override { Run("COMMIT"); }

private:
    void Run(const char* sql) {
        PGresult* pResult = PQexec(m_pConnection, sql);
        const bool ok = PQresultStatus(pResult) == PGRES_COMMAND_OK;
        PQclear(pResult);
        if (!ok) throw std::runtime_error(std::string(sql) + ": " + PQerrorMessage(m_pConnection));
    }

    PGconn* m_pConnection;
};
#endif

struct Growth {
    const char* sessionsKey;  // appended to the configuration
    int threads;              // reads held at once
    std::size_t sessions;     // the sessions they hold
};

struct PoolCase {
    Backend backend;
    Growth growth;
};

void PrintTo(const PoolCase& c, std::ostream* pStream) {
    *pStream << pgtest::BackendText(c.backend) << ": " << c.growth.threads << " threads with "
             << (c.growth.sessionsKey + 1);
}

class HistorianSessionPool : public ::testing::TestWithParam<PoolCase> {};

TEST_P(HistorianSessionPool, GrowsWithTheReadsInProgressUpToTheSessionsKey) {
    const Backend backend = GetParam().backend;
    const Growth& growth = GetParam().growth;
    ScratchDirectory dir;
    const std::string path = dir.File("plant.db");
    WriteFixture(path);
    BackendFixture fixture;
    // The file's reads wait out the writer's lock; the server's wait for the
    // lock as long as their read timeout allows (300 s by default).
    const std::string waits = backend == Backend::SQLite ? ";BusyTimeout=60000" : "";
    const auto hConnection = fixture.Open(backend, path, waits + growth.sessionsKey);
    EXPECT_EQ(Counts(hConnection).most, growth.sessions);
    const auto hTags = Tags(*hConnection, {"Zürich/Reaktor R1/Temperatur"});
    // One thread reads alone, again and again, on the one session.
    for (int i = 0; i < 20; ++i) {
        auto hValues = runtime::NewArray<runtime::Object>(1);
        hConnection->ReadCurrentData(hTags, hValues);
    }
    ASSERT_EQ(Counts(hConnection).opened, 1u);

    std::unique_ptr<ReadBlocker> hBlocker;
    if (backend == Backend::SQLite) {
        hBlocker = std::make_unique<FileBlocker>(path);
    } else {
#ifdef KELBO_HAVE_POSTGRESQL
        hBlocker = std::make_unique<ServerBlocker>(fixture.Conninfo());
#endif
    }
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < growth.threads; ++t) {
        threads.emplace_back([&] {
            auto hValues = runtime::NewArray<runtime::Object>(1);
            hConnection->ReadCurrentData(hTags, hValues);
            if (Describe((*hValues)[0]) == "Double 80") ++answered;
        });
    }
    EXPECT_EQ(AwaitSessions(hConnection, growth.sessions, std::chrono::seconds(20)), growth.sessions);
    // The reads beyond the bound wait for a session; none opens meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Counts(hConnection).opened, growth.sessions);
    hBlocker->Release();
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(answered, growth.threads);
    EXPECT_EQ(Counts(hConnection).opened, growth.sessions);
}

// Past the eight sessions the pool once stopped at, exactly at the bound and
// with more threads than it; a small bound, and one session alone.
const Growth kGrowths[] = {{";Sessions=12", 12, 12}, {";Sessions=12", 16, 12}, {";Sessions=3", 8, 3},
                           {";Sessions=1", 4, 1}};

std::vector<PoolCase> PoolCases() {
    std::vector<PoolCase> cases;
    for (const Backend backend : AllBackends()) {
        for (const Growth& growth : kGrowths) cases.push_back({backend, growth});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Bounds, HistorianSessionPool, ::testing::ValuesIn(PoolCases()),
                         [](const ::testing::TestParamInfo<PoolCase>& c) {
                             return std::string(pgtest::BackendText(c.param.backend)) + "_" +
                                    std::to_string(c.param.growth.threads) + "ThreadsWith" +
                                    std::to_string(c.param.growth.sessions) + "Sessions";
                         });

class HistorianSessionLimit : public ::testing::TestWithParam<Backend> {};

// Without the key, as many sessions as the machine has processors.
TEST_P(HistorianSessionLimit, IsTheNumberOfProcessorsWithoutTheKey) {
    ScratchDirectory dir;
    const std::string path = dir.File("plant.db");
    WriteFixture(path);
    const unsigned processors = std::thread::hardware_concurrency();
    const std::size_t expected = processors == 0 ? 1 : processors > 64 ? 64 : processors;
    BackendFixture fixture;
    EXPECT_EQ(Counts(fixture.Open(GetParam(), path)).most, expected);
    BackendFixture bounded;
    EXPECT_EQ(Counts(bounded.Open(GetParam(), path, ";Sessions=64")).most, 64u);
}

INSTANTIATE_TEST_SUITE_P(Backends, HistorianSessionLimit, ::testing::ValuesIn(AllBackends()), BackendName);

}  // namespace
}  // namespace historian_test
