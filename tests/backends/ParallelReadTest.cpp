// One read of many tags split over several sessions (ParallelReads=) gives
// the serial read's answer cell for cell, on the file and on the server, at
// sizes that split it into few or many parts or not at all; and where the
// sessions cannot share one snapshot, the read runs on one session.
// The support header comes first: it renames ::access before <unistd.h>.
#include "tests/backends/HistorianTestSupport.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "adapter/sqlite/Database.h"
#include "adapter/sqlite/SharedFileSnapshot.h"
#include "adapter/sqlite/SqliteBackend.h"
#include "adapter/tools/generate-plant/HistorianWriter.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "tests/backends/BackendSupport.h"

#ifdef KELBO_HAVE_POSTGRESQL
#include "adapter/postgres/PostgresBackend.h"
#include "adapter/postgres/PostgresConnection.h"
#include "adapter/postgres/PostgresSocket.h"
#include "tests/postgres/PostgresTestServer.h"
#endif

namespace historian_test {
namespace {

using runtime::Object;
using runtime::ObjectArray;

constexpr int kTags = 96;
constexpr std::int64_t kBatchBegin = 100'000;
constexpr std::int64_t kBatchEnd = 400'000;

// Every kind of tag, step and interpolated, each with samples of its own
// spacing and start, and a batch over part of the samples.
void WritePlant(const std::string& path) {
    plant::HistorianWriter writer(path);
    const auto node = writer.AddNode(std::nullopt, "Anlage");
    for (int t = 0; t < kTags; ++t) {
        const auto type = static_cast<historian::TagValueType>(t % 4);
        const bool step = t % 5 == 0;
        const auto tag = writer.AddTag(node, "T" + std::to_string(t), type, step);
        const std::int64_t spacing = 700 + 97 * (t % 13);
        for (std::int64_t time = 37 * t; time < 600'000; time += spacing) {
            const std::int64_t k = time / spacing;
            if (type == historian::TagValueType::String) {
                writer.AddSample(tag, time, "S" + std::to_string(k % 17));
            } else if (type == historian::TagValueType::Integer) {
                writer.AddSample(tag, time, static_cast<std::int64_t>(k * 3 - 50));
            } else {
                writer.AddSample(tag, time, static_cast<double>(t) + 0.001 * static_cast<double>(k * k % 977));
            }
        }
    }
    writer.AddBatch(node, "Charge 1", kBatchBegin, kBatchEnd);
    writer.Commit();
}

void SetJournalMode(const std::string& path, const char* mode) {
    historian::sqlite::Database::OpenForWriting(path).Execute((std::string("PRAGMA journal_mode = ") + mode).c_str());
}

// A box with every bit of its value, so that equal texts mean equal values.
std::string Exact(const Object& value) { return Describe(value, 17); }

// The first `width` entries of the tags T0, T1, ... taken in turn, so that a
// read may hold more entries than the plant has tags.
runtime::Ref<orvid::ITagArray> TagsOf(orvid::IConnection& rConnection, int width) {
    const auto hNode = FindNode(rConnection, "Anlage");
    auto hTags = runtime::NewArray<runtime::Ref<orvid::ITag>>(width);
    for (int i = 0; i < width; ++i) (*hTags)[i] = hNode->GetTag((i * 7) % kTags);
    return hTags;
}

std::size_t SessionsOfLastRead(orvid::IConnection& rConnection) {
    if (auto* pFile = dynamic_cast<historian::sqlite::SqliteConnection*>(&rConnection)) {
        return pFile->Data().SessionsOfLastRead();
    }
#ifdef KELBO_HAVE_POSTGRESQL
    if (auto* pServer = dynamic_cast<historian::postgres::PostgresConnection*>(&rConnection)) {
        return pServer->Data().SessionsOfLastRead();
    }
#endif
    ADD_FAILURE() << "a connection of no known backend";
    return 0;
}

// Every cell of a historical, a current and a discrete read, as texts, and
// how many sessions each read was split over.
struct Answers {
    std::vector<std::string> history;
    std::vector<std::string> current;
    std::vector<std::string> discrete;
    std::size_t sessions[3] = {};
};

Answers ReadAll(orvid::IConnection& rConnection, int width, int rows) {
    Answers answers;
    const auto hTags = TagsOf(rConnection, width);
    auto hRows = runtime::NewArray<runtime::Ref<ObjectArray>>(rows);
    // From before the first sample to after the last, 321 ms apart.
    rConnection.ReadHistoricalData(hTags, hRows, At(-1.0), runtime::TimeSpan(321 * 10000));
    for (const auto& hRow : *hRows) {
        for (const Object& value : *hRow) answers.history.push_back(Exact(value));
    }
    answers.sessions[0] = SessionsOfLastRead(rConnection);
    // The current read holds each tag many times, to be as large as a
    // split read of its kind must be.
    const auto hMany = TagsOf(rConnection, width * 400);
    auto hValues = runtime::NewArray<Object>(width * 400);
    rConnection.ReadCurrentData(hMany, hValues);
    for (const Object& value : *hValues) answers.current.push_back(Exact(value));
    answers.sessions[1] = SessionsOfLastRead(rConnection);
    auto hData = runtime::NewArray<runtime::Ref<ObjectArray>>(width);
    rConnection.ReadDiscreteData(hTags, hData, u"Charge 1", At(0));
    for (const auto& hSeries : *hData) {
        answers.discrete.push_back("samples " + std::to_string(hSeries->Length()));
        for (const Object& value : *hSeries) answers.discrete.push_back(Exact(value));
    }
    answers.sessions[2] = SessionsOfLastRead(rConnection);
    return answers;
}

void WarmUp(orvid::IConnection& rConnection) {
    for (int i = 0; i < 3; ++i) ReadAll(rConnection, 96, 2000);
}

// How many sessions a read of `cells` cells and `tags` tags is split over
// with ParallelReads=8: 16384 cells per session at least, one tag per session
// at most.
std::size_t Planned(std::uint64_t cells, std::uint64_t tags) {
    return static_cast<std::size_t>(std::max<std::uint64_t>(1, std::min<std::uint64_t>({8, tags, cells / 16384})));
}

// A helper that starts late, on a busy machine, may find every part read: a
// read is never split over more sessions than planned, and one where more
// are planned must be split within a few tries.
constexpr int kTries = 20;

// Runs `read` (which returns the sessions it was split over) until it is
// split or the tries are spent; answers whether it was.
template <class Read>
bool SplitWithinTries(std::size_t planned, Read&& read) {
    for (int i = 0; i < kTries; ++i) {
        const std::size_t used = read();
        EXPECT_LE(used, planned);
        if (planned < 2) {
            EXPECT_EQ(used, 1u);
        }
        if (planned < 2 || used >= 2) return true;
    }
    return false;
}

struct Size {
    int width;  // tags in the read
    int rows;
};

const Size kSizes[] = {
    {1, 2000},    // one tag: never split
    {96, 1},      // too few cells
    {3, 12000},   // 36000 cells: two sessions
    {5, 20000},   // as many sessions as tags
    {17, 3000},   // parts of unequal length
    {96, 2000},   // bounded by ParallelReads; the current and discrete reads split too
};

class ParallelReads : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        m_path = m_dir.File("plant.db");
        WritePlant(m_path);
    }

    ScratchDirectory m_dir;
    std::string m_path;
};

TEST_P(ParallelReads, EveryCellIsTheSerialReadsAtEverySize) {
    BackendFixture serialSide;
    BackendFixture parallelSide;
    const auto hSerial = serialSide.Open(GetParam(), m_path);
    const auto hParallel = parallelSide.Open(GetParam(), m_path, ";ParallelReads=8;Sessions=16");
    // Opens the helpers' sessions: a helper that comes after the first
    // session has read every part reads nothing, and opening a session may
    // take longer than a read.
    WarmUp(*hParallel);
    for (const Size& size : kSizes) {
        SCOPED_TRACE("tags " + std::to_string(size.width) + ", rows " + std::to_string(size.rows));
        const Answers serial = ReadAll(*hSerial, size.width, size.rows);
        ASSERT_EQ(serial.history.size(), static_cast<std::size_t>(size.width * size.rows));
        EXPECT_EQ(serial.sessions[0] + serial.sessions[1] + serial.sessions[2], 3u);
        const auto width = static_cast<std::uint64_t>(size.width);
        const std::size_t planned[3] = {Planned(width * static_cast<std::uint64_t>(size.rows), width),
                                        Planned(width * 400, width * 400), Planned(width * 1000, width)};
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(kind == 0 ? "historical" : kind == 1 ? "current" : "discrete");
            EXPECT_TRUE(SplitWithinTries(planned[kind], [&] {
                const Answers parallel = ReadAll(*hParallel, size.width, size.rows);
                EXPECT_EQ(parallel.history, serial.history);
                EXPECT_EQ(parallel.current, serial.current);
                EXPECT_EQ(parallel.discrete, serial.discrete);
                return parallel.sessions[kind];
            }));
        }
    }
}

TEST_P(ParallelReads, TheSplitFollowsTheSizeOfTheReadAndTheKey) {
    BackendFixture side;
    const auto hConnection = side.Open(GetParam(), m_path, ";ParallelReads=3");
    WarmUp(*hConnection);
    auto history = [&](int width, int rows) {
        return [&, width, rows] {
            const auto hTags = TagsOf(*hConnection, width);
            auto hRows = runtime::NewArray<runtime::Ref<ObjectArray>>(rows);
            hConnection->ReadHistoricalData(hTags, hRows, At(0), runtime::TimeSpan(50 * 10000));
            return SessionsOfLastRead(*hConnection);
        };
    };
    EXPECT_TRUE(SplitWithinTries(1, history(96, 100)));   // 9600 cells
    EXPECT_TRUE(SplitWithinTries(2, history(2, 20000)));  // two tags
    EXPECT_TRUE(SplitWithinTries(3, history(96, 2000)));  // bounded by the key
}

INSTANTIATE_TEST_SUITE_P(Backends, ParallelReads, ::testing::ValuesIn(AllBackends()), BackendName);

// A file in write-ahead-log mode shares its snapshot only through SQLite's
// snapshot functions; without them the read runs on one session, with the
// same answer, and opens no other session.
TEST(ParallelFileReads, WithoutASharedSnapshotTheReadRunsOnOneSession) {
    ScratchDirectory dir;
    const std::string path = dir.File("wal.db");
    WritePlant(path);
    SetJournalMode(path, "WAL");
    // A commit that stays in the log while the test runs: SQLite takes no
    // snapshot of a log without one.
    auto writer = historian::sqlite::Database::OpenForWriting(path);
    writer.Execute("PRAGMA wal_autocheckpoint = 0");
    writer.Execute("UPDATE tags SET name = name || 'x' WHERE id = (SELECT min(id) FROM tags)");
    const auto hSerial = OpenFixture(path);
    const auto hParallel = OpenFixture(path, ";ParallelReads=4");
    const Answers serial = ReadAll(*hSerial, 96, 2000);
    const Answers parallel = ReadAll(*hParallel, 96, 2000);
    EXPECT_EQ(parallel.history, serial.history);
    EXPECT_EQ(parallel.discrete, serial.discrete);
    // The test run that loads a SQLite with them says so.
    if (std::getenv("KELBO_EXPECT_SNAPSHOT_FUNCTIONS") != nullptr) {
        ASSERT_TRUE(historian::sqlite::SharedFileSnapshot::HasSnapshotFunctions());
    }
    if (historian::sqlite::SharedFileSnapshot::HasSnapshotFunctions()) {
        EXPECT_TRUE(SplitWithinTries(4, [&] { return ReadAll(*hParallel, 96, 2000).sessions[0]; }));
    } else {
        EXPECT_EQ(parallel.sessions[0] + parallel.sessions[1] + parallel.sessions[2], 3u);
        EXPECT_EQ(hParallel->Data().SessionsOpened(), 1u);
    }
}

// A helper of a rollback-journal file joins the first session's snapshot
// only under that session's shared lock, and checks it by the file change
// counter; it asks for its lock without waiting.  Tried here session by
// session, with a writer in between.
class SharedLock : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = m_dir.File("plant.db");
        WritePlant(m_path);
        m_hFirst = historian::sqlite::SqliteBackend::OpenFirst(m_path, 20000, m_place);
        m_hHelper = historian::sqlite::SqliteBackend::OpenAnother(m_place);
    }

    // A commit of another program, which changes the file change counter.
    void Write() const {
        historian::sqlite::Database::OpenForWriting(m_path).Execute("UPDATE tags SET name = name || 'x' WHERE id = (SELECT min(id) FROM tags)");
    }

    ScratchDirectory m_dir;
    std::string m_path;
    historian::sqlite::FilePlace m_place;
    std::unique_ptr<historian::sqlite::ReadSession> m_hFirst;
    std::unique_ptr<historian::sqlite::ReadSession> m_hHelper;
};

TEST_F(SharedLock, AHelperJoinsUnderTheFirstSessionsLock) {
    historian::sqlite::ReadSession::Snapshot first(*m_hFirst);
    const historian::sqlite::SharedFileSnapshot shared(*m_hFirst, m_place);
    ASSERT_TRUE(shared.CanShare());
    {
        const historian::sqlite::SharedFileSnapshot::Member helper(*m_hHelper, shared, m_place);
        EXPECT_TRUE(helper.Joined());
    }
    // Given back after its snapshot, the helper serves the next read.
    EXPECT_EQ(m_hHelper->HowToReturn(), historian::SessionReturn::Keep);
}

// Opened without waiting, a helper's session then waits for locks as the
// configuration says, since the pool lends it to every kind of read.
TEST_F(SharedLock, AHelpersSessionWaitsForLocksOnceItIsOpen) {
    const auto hHelper = historian::sqlite::SharedFileSnapshot::OpenHelper(m_place);
    auto writer = historian::sqlite::Database::OpenForWriting(m_path);
    writer.Execute("BEGIN EXCLUSIVE");
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        writer.Execute("COMMIT");
    });
    EXPECT_NO_THROW(hHelper->File().QueryInteger("PRAGMA schema_version"));
    release.join();
}

TEST_F(SharedLock, AHelperThatFindsAnotherCommitDoesNotJoin) {
    std::optional<historian::sqlite::ReadSession::Snapshot> first(std::in_place, *m_hFirst);
    const historian::sqlite::SharedFileSnapshot shared(*m_hFirst, m_place);
    ASSERT_TRUE(shared.CanShare());
    // Without the first session's lock a writer commits: the counter moves on.
    first.reset();
    Write();
    const historian::sqlite::SharedFileSnapshot::Member helper(*m_hHelper, shared, m_place);
    EXPECT_FALSE(helper.Joined());
}

TEST_F(SharedLock, AHelperDoesNotWaitForAWriterThatWaitsToCommit) {
    historian::sqlite::ReadSession::Snapshot first(*m_hFirst);
    const historian::sqlite::SharedFileSnapshot shared(*m_hFirst, m_place);
    ASSERT_TRUE(shared.CanShare());
    // The writer waits for the first session's shared lock, holding the
    // pending lock that lets no new reader in.
    std::atomic<bool> committed{false};
    std::thread writer([&] {
        auto database = historian::sqlite::Database::OpenForWriting(m_path);
        database.SetBusyTimeout(20000);
        database.Execute("BEGIN IMMEDIATE; UPDATE tags SET name = name || 'x' WHERE id = (SELECT min(id) FROM tags); COMMIT");
        committed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_FALSE(committed.load());
    const auto started = std::chrono::steady_clock::now();
    {
        const historian::sqlite::SharedFileSnapshot::Member helper(*m_hHelper, shared, m_place);
        EXPECT_FALSE(helper.Joined());
    }
    // Nor does a helper that has to open its session first.
    EXPECT_THROW(historian::sqlite::SharedFileSnapshot::OpenHelper(m_place), runtime::IOException);
    // Well within the busy timeout of 20 s that the helper has for its reads.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    first.Commit();
    writer.join();
    EXPECT_TRUE(committed.load());
}

#ifdef KELBO_HAVE_POSTGRESQL
// A standby exports its snapshots too: reads on it are split as on the
// primary, with the same answer.
TEST(ParallelServerReads, AStandbySplitsItsReadsAsThePrimaryDoes) {
    if (pgtest::Cluster::Shared().standby.empty()) GTEST_SKIP() << "the test cluster has no standby";
    ScratchDirectory dir;
    const std::string path = dir.File("plant.db");
    WritePlant(path);
    pgtest::TestDatabase database;
    database.Load(path);
    const auto hStandby = historian::postgres::PostgresConnection::Open(
        runtime::String::FromUtf8(pgtest::TestDatabase::Configuration(database.Standby()) + ";ParallelReads=4"));
    const auto hFile = OpenFixture(path);
    WarmUp(*hStandby);
    const Answers expected = ReadAll(*hFile, 96, 2000);
    EXPECT_TRUE(SplitWithinTries(4, [&] {
        const Answers answers = ReadAll(*hStandby, 96, 2000);
        EXPECT_EQ(answers.history, expected.history);
        return answers.sessions[0];
    }));
}

// The first session's snapshot, exported, and helpers that must not join it:
// one on another server (as a pooler in front of several standbys may give
// it), and one that comes after the first session has read every part.
class ExportedSnapshot : public ::testing::Test {
protected:
    void SetUp() override {
        if (pgtest::Cluster::Shared().standby.empty()) GTEST_SKIP() << "the test cluster has no standby";
        m_path = m_dir.File("plant.db");
        WritePlant(m_path);
        m_database.Load(m_path);
        m_hFirst = historian::postgres::PostgresBackend::OpenSession(m_database.Primary());
        m_place = historian::postgres::ServerPlace{m_database.Primary(), m_hFirst->Server(), m_hFirst->Pin(),
                                                   historian::postgres::SessionOptions(),
                                                   historian::postgres::CurrentProcessId()};
    }

    ScratchDirectory m_dir;
    std::string m_path;
    pgtest::TestDatabase m_database;
    std::unique_ptr<historian::postgres::PostgresSession> m_hFirst;
    historian::postgres::ServerPlace m_place;
};

TEST_F(ExportedSnapshot, OnlyAHelperOnTheSameServerInTimeJoins) {
    historian::postgres::PostgresTransaction first(*m_hFirst);
    historian::postgres::SharedServerSnapshot shared(*m_hFirst, m_place);
    ASSERT_TRUE(shared.CanShare());
    const auto hSameServer = historian::postgres::PostgresBackend::OpenSession(m_database.Primary());
    const auto hOtherServer = historian::postgres::PostgresBackend::OpenSession(m_database.Standby());
    {
        const historian::postgres::SharedServerSnapshot::Member helper(*hSameServer, shared, m_place);
        EXPECT_TRUE(helper.Joined());
    }
    {
        const historian::postgres::SharedServerSnapshot::Member helper(*hOtherServer, shared, m_place);
        EXPECT_FALSE(helper.Joined());
    }
    shared.Finish();
    {
        const historian::postgres::SharedServerSnapshot::Member helper(*hSameServer, shared, m_place);
        EXPECT_FALSE(helper.Joined());
    }
    // Each helper's transaction has ended; both serve the next read.
    EXPECT_EQ(hSameServer->HowToReturn(), historian::SessionReturn::Keep);
    EXPECT_EQ(hOtherServer->HowToReturn(), historian::SessionReturn::Keep);
    // The first session's transaction goes on.
    EXPECT_NO_THROW(m_hFirst->Execute("SAVEPOINT still_open"));
    first.Commit();
}
#endif

}  // namespace
}  // namespace historian_test
