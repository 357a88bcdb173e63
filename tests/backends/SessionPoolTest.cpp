// A connection's pool of sessions grows with the threads that read at once,
// up to the configuration's Sessions, and no further.  Reads are held inside
// their snapshots by a writer's exclusive lock, so that the number of reads
// in progress, and so of sessions lent, is known; releasing the lock lets
// every one of them finish.
// The support header comes first: it renames ::access before <unistd.h>.
#include "tests/backends/HistorianTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "adapter/sqlite/Database.h"
#include "runtime/Array.h"

namespace historian_test {
namespace {

using Clock = std::chrono::steady_clock;

// Waits until the connection has opened `count` sessions, or the time is up;
// the sessions it opened by then.
std::size_t AwaitSessions(historian::sqlite::SqliteConnection& rConnection, std::size_t count,
                          std::chrono::milliseconds most) {
    const Clock::time_point end = Clock::now() + most;
    while (rConnection.Data().SessionsOpened() < count && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return rConnection.Data().SessionsOpened();
}

struct Growth {
    const char* sessionsKey;  // appended to the configuration
    int threads;              // reads held at once
    std::size_t sessions;     // the sessions they hold
};

void PrintTo(const Growth& growth, std::ostream* pStream) {
    *pStream << growth.threads << " threads with " << (growth.sessionsKey + 1);
}

class HistorianSessionPool : public ::testing::TestWithParam<Growth> {};

TEST_P(HistorianSessionPool, GrowsWithTheReadsInProgressUpToTheSessionsKey) {
    const Growth& growth = GetParam();
    ScratchDirectory dir;
    const std::string path = dir.File("plant.db");
    WriteFixture(path);
    const auto hConnection = OpenFixture(path, std::string(";BusyTimeout=60000") + growth.sessionsKey);
    EXPECT_EQ(hConnection->Data().MostSessions(), growth.sessions);
    const auto hTags = Tags(*hConnection, {"Zürich/Reaktor R1/Temperatur"});
    // One thread reads alone, again and again, on the one session.
    for (int i = 0; i < 20; ++i) {
        auto hValues = runtime::NewArray<runtime::Object>(1);
        hConnection->ReadCurrentData(hTags, hValues);
    }
    ASSERT_EQ(hConnection->Data().SessionsOpened(), 1u);

    const historian::sqlite::Database writer = historian::sqlite::Database::OpenForWriting(path);
    writer.Execute("BEGIN EXCLUSIVE");
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < growth.threads; ++t) {
        threads.emplace_back([&] {
            auto hValues = runtime::NewArray<runtime::Object>(1);
            hConnection->ReadCurrentData(hTags, hValues);
            if (Describe((*hValues)[0]) == "Double 80") ++answered;
        });
    }
    EXPECT_EQ(AwaitSessions(*hConnection, growth.sessions, std::chrono::seconds(20)), growth.sessions);
    // The reads beyond the bound wait for a session; none opens meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(hConnection->Data().SessionsOpened(), growth.sessions);
    writer.Execute("COMMIT");
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(answered, growth.threads);
    EXPECT_EQ(hConnection->Data().SessionsOpened(), growth.sessions);
}

// Without the key, as many sessions as the machine has processors.
TEST(HistorianSessionLimit, IsTheNumberOfProcessorsWithoutTheKey) {
    ScratchDirectory dir;
    const std::string path = dir.File("plant.db");
    WriteFixture(path);
    const unsigned processors = std::thread::hardware_concurrency();
    const std::size_t expected = processors == 0 ? 1 : processors > 64 ? 64 : processors;
    EXPECT_EQ(OpenFixture(path)->Data().MostSessions(), expected);
    EXPECT_EQ(OpenFixture(path, ";Sessions=64")->Data().MostSessions(), 64u);
}

INSTANTIATE_TEST_SUITE_P(Bounds, HistorianSessionPool,
                         ::testing::Values(Growth{";Sessions=12", 12, 12}, Growth{";Sessions=12", 16, 12},
                                           Growth{";Sessions=3", 8, 3}, Growth{";Sessions=1", 4, 1}),
                         [](const ::testing::TestParamInfo<Growth>& growth) {
                             return std::to_string(growth.param.threads) + "ThreadsWith" +
                                    std::to_string(growth.param.sessions) + "Sessions";
                         });

}  // namespace
}  // namespace historian_test
