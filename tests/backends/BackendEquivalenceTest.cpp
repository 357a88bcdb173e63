// The server backend answers every read exactly as the file backend does: the
// small sample plant, written by kelbo-generate-plant once as a file and once
// (same seed) into a database with --postgres, read through both, call by
// call.  Its day of samples crosses a month's end, so the server's reads span
// two partitions.
// The support header comes first: it renames ::access before <unistd.h>.
#include "tests/backends/HistorianTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>
#include <sstream>
#include <thread>

#if !defined(_WIN32)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "adapter/core/HistorianTime.h"
#include "adapter/core/MemoryCap.h"
#include "adapter/postgres/PostgresConnection.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "tests/postgres/PostgresTestServer.h"

namespace historian_test {
namespace {

using runtime::Object;
using runtime::ObjectArray;

// A box with every bit of its value, so that equal texts mean equal values.
std::string Exact(const Object& value) { return Describe(value, 17); }

std::vector<std::string> Exact(const ObjectArray& values) {
    std::vector<std::string> texts;
    for (const Object& value : values) texts.push_back(Exact(value));
    return texts;
}

std::string Text(const orvid::BatchInfo& batch) {
    return batch.name.ToUtf8() + " " + std::to_string(batch.begin.Ticks()) + " " + std::to_string(batch.end.Ticks());
}

// Runs the sample-plant generator: beside kelbo2 in the bin folder, or in
// the plug-in folder on Windows, where programs find their DLLs.
void Generate(const std::string& option, const std::string& value) {
#if defined(_WIN32)
    const std::string generator = testplatform::JoinPath(std::getenv("KELBO_PLUGIN_DIR"), "kelbo-generate-plant.exe");
#else
    const std::string generator = std::string(std::getenv("KELBO_PLUGIN_DIR")) + "/../bin/kelbo-generate-plant";
#endif
    const testplatform::ProgramRun run =
        testplatform::RunProgram({generator, "--small", "--seed", "7", option, value}, ".", {}, std::chrono::seconds(120));
    ASSERT_EQ(run.exitCode, 0) << generator << " " << option << ": " << run.output << run.errors;
}

// One side: a connection with its nodes and tags in tree order.
struct Side {
    runtime::Ref<orvid::IConnection> hConnection;
    std::vector<runtime::Ref<orvid::INode>> nodes;
    std::vector<std::string> nodeNames;  // path of each node
    runtime::Ref<orvid::ITagArray> hTags;
    std::vector<std::string> tagNames;

    explicit Side(runtime::Ref<orvid::IConnection> hOpened) : hConnection(std::move(hOpened)) {
        std::vector<runtime::Ref<orvid::ITag>> tags;
        const auto hEnumerator = hConnection->Nodes()->GetEnumerator();
        while (hEnumerator->MoveNext()) Walk(hEnumerator->Current(), "", tags);
        hEnumerator->Dispose();
        hTags = runtime::NewArray<runtime::Ref<orvid::ITag>>(static_cast<std::int64_t>(tags.size()));
        for (std::size_t i = 0; i < tags.size(); ++i) (*hTags)[static_cast<std::int64_t>(i)] = tags[i];
    }

    void Walk(const runtime::Ref<orvid::INode>& hNode, const std::string& parent,
              std::vector<runtime::Ref<orvid::ITag>>& rTags) {
        const std::string path = parent + "/" + hNode->GetName().ToUtf8();
        nodes.push_back(hNode);
        nodeNames.push_back(path);
        for (std::int32_t i = 0; i < hNode->GetNumTags(); ++i) {
            rTags.push_back(hNode->GetTag(i));
            tagNames.push_back(path + "/" + rTags.back()->GetName().ToUtf8());
        }
        for (std::int32_t i = 0; i < hNode->GetNumNodes(); ++i) Walk(hNode->GetNode(i), path, rTags);
    }

    std::vector<std::vector<std::string>> History(runtime::DateTime start, runtime::TimeSpan interval, int count) {
        auto hRows = runtime::NewArray<runtime::Ref<ObjectArray>>(count);
        hConnection->ReadHistoricalData(hTags, hRows, start, interval);
        std::vector<std::vector<std::string>> rows;
        for (const auto& hRow : *hRows) rows.push_back(Exact(*hRow));
        return rows;
    }

    std::vector<std::vector<std::string>> Discrete(const runtime::String& batch, runtime::DateTime hint) {
        auto hData = runtime::NewArray<runtime::Ref<ObjectArray>>(hTags->Length());
        hConnection->ReadDiscreteData(hTags, hData, batch, hint);
        std::vector<std::vector<std::string>> series;
        for (const auto& hSeries : *hData) series.push_back(Exact(*hSeries));
        return series;
    }

    std::vector<std::string> Values(const runtime::String* pBatch, runtime::DateTime hint) {
        auto hValues = runtime::NewArray<Object>(hTags->Length());
        if (pBatch == nullptr) {
            hConnection->ReadCurrentData(hTags, hValues);
        } else {
            hConnection->ReadBatchData(hTags, hValues, *pBatch, hint);
        }
        return Exact(*hValues);
    }
};

runtime::DateTime At(const char* iso) {
    std::int64_t milliseconds = 0;
    if (!historian::ParseIsoMilliseconds(iso, milliseconds)) throw std::runtime_error(std::string("bad time ") + iso);
    return historian::FromUnixMilliseconds(milliseconds);
}

// Odd spacings between samples, within the data, across the month's end,
// from before the first sample to after the last, backwards, and over the
// whole range of date-times.
void ExpectSameHistory(Side& rFile, Side& rServer) {
    const struct {
        const char* start;
        std::int64_t intervalMilliseconds;
        int count;
    } series[] = {{"2026-11-30T03:00:00.250Z", 433'250, 50},
                  {"2026-11-29T23:00:00.250Z", 433'250, 220},
                  {"2026-11-30T23:59:59.999Z", 1, 3},
                  {"2026-12-01T00:30:00Z", -61'000, 300},
                  // From the first date-time by centuries, beyond the last.
                  {"0001-01-01T00:00:00Z", 3'155'760'000'000, 120}};
    for (const auto& s : series) {
        SCOPED_TRACE(s.start);
        const runtime::TimeSpan interval(s.intervalMilliseconds * runtime::TimeSpan::TicksPerMillisecond);
        EXPECT_EQ(rFile.History(At(s.start), interval, s.count), rServer.History(At(s.start), interval, s.count));
    }
}

// Every read of the two sides, call by call.
void ExpectEveryReadAlike(Side& file, Side& server) {
    ASSERT_EQ(file.nodeNames, server.nodeNames);
    ASSERT_EQ(file.tagNames, server.tagNames);
    ASSERT_GT(file.tagNames.size(), 20u);

    EXPECT_EQ(file.Values(nullptr, runtime::DateTime()), server.Values(nullptr, runtime::DateTime()));
    for (std::int32_t t = 0; t < file.hTags->Length(); ++t) {
        EXPECT_EQ((*file.hTags)[t]->GetUpdateTime(), (*server.hTags)[t]->GetUpdateTime()) << file.tagNames[t];
    }
    ExpectSameHistory(file, server);

    // Every batch of every node, selected by hints at, between and beyond its ends.
    std::set<std::string> names;
    for (std::size_t n = 0; n < file.nodes.size(); ++n) {
        SCOPED_TRACE(file.nodeNames[n]);
        const auto hFileList = file.nodes[n]->GetActiveBatches(historian::MinUtc(), historian::MaxUtc());
        const auto hServerList = server.nodes[n]->GetActiveBatches(historian::MinUtc(), historian::MaxUtc());
        ASSERT_EQ(static_cast<bool>(hFileList), static_cast<bool>(hServerList));
        if (!hFileList) continue;
        ASSERT_EQ(hFileList->Count(), hServerList->Count());
        for (std::int32_t i = 0; i < hFileList->Count(); ++i) {
            const orvid::BatchInfo& batch = (*hFileList)[i];
            EXPECT_EQ(Text(batch), Text((*hServerList)[i]));
            names.insert(batch.name.ToUtf8());
            for (runtime::DateTime hint : {batch.begin, runtime::DateTime(batch.begin.Ticks() - 1, runtime::DateTimeKind::Utc)}) {
                EXPECT_EQ(Text(file.nodes[n]->GetBatchInfo(batch.name, hint)),
                          Text(server.nodes[n]->GetBatchInfo(batch.name, hint)));
                EXPECT_EQ(file.Values(&batch.name, hint), server.Values(&batch.name, hint)) << Text(batch);
                EXPECT_EQ(file.Discrete(batch.name, hint), server.Discrete(batch.name, hint)) << Text(batch);
            }
        }
    }
    EXPECT_GT(names.size(), 3u);
}

class BackendEquivalence : public ::testing::Test {
protected:
    void SetUp() override {
        Generate("--out", path);
        Generate("--postgres", database.Primary());
        database.WaitForStandby();
    }

    ScratchDirectory dir;
    std::string path = dir.File("plant.db");
    pgtest::TestDatabase database;
};

// Both ways of sending the statements: prepared once per session, and
// unnamed with their parameters in each transaction (for a pooler).
TEST_F(BackendEquivalence, EveryReadOfTheSamplePlantAnswersAlike) {
    Side file(OpenFixture(path));
    for (const char* statements : {"", ";PreparedStatements=Off"}) {
        SCOPED_TRACE(*statements != 0 ? statements : "prepared statements");
        Side server(historian::postgres::PostgresConnection::Open(
            runtime::String::FromUtf8(pgtest::TestDatabase::Configuration(database.Primary()) + statements)));
        ExpectEveryReadAlike(file, server);
    }
}


// The reads pass times to the server as text where they cannot bind them; a
// session whose own settings write dates otherwise, in a zone whose
// abbreviation means another zone too, reads the same instants.  It reads
// from the standby, where the reads' transactions are read-only by recovery.
TEST_F(BackendEquivalence, ASessionOnTheStandbyWithItsOwnDateStyleAndTimeZoneReadsTheSameTimes) {
    Side file(OpenFixture(path));
    Side server(historian::postgres::PostgresConnection::Open(runtime::String::FromUtf8(pgtest::TestDatabase::Configuration(
        database.Standby() + " options='-c DateStyle=Postgres,DMY -c TimeZone=Asia/Kolkata'"))));
    ExpectSameHistory(file, server);
    std::size_t node = 0;
    for (; node < file.nodes.size(); ++node) {
        if (file.nodes[node]->GetActiveBatches(historian::MinUtc(), historian::MaxUtc())) break;
    }
    ASSERT_LT(node, file.nodes.size());
    const auto hList = file.nodes[node]->GetActiveBatches(historian::MinUtc(), historian::MaxUtc());
    for (std::int32_t i = 0; i < hList->Count(); ++i) {
        const orvid::BatchInfo& batch = (*hList)[i];
        EXPECT_EQ(file.Discrete(batch.name, batch.begin), server.Discrete(batch.name, batch.begin)) << Text(batch);
    }
}

// A discrete read that outgrows MemoryLimit stops part-way through the rows
// the server sends; the rest is read and dropped, and the session serves the
// next call.
TEST_F(BackendEquivalence, ADiscreteReadStoppedByTheMemoryLimitLeavesTheSessionUsable) {
    Side file(OpenFixture(path));
    // The batch with the most samples of the first tag that has any.
    runtime::String name;
    runtime::DateTime hint;
    std::size_t firstCount = 0;
    for (const auto& hNode : file.nodes) {
        const auto hList = hNode->GetActiveBatches(historian::MinUtc(), historian::MaxUtc());
        for (std::int32_t i = 0; hList && i < hList->Count(); ++i) {
            const orvid::BatchInfo& batch = (*hList)[i];
            for (const auto& series : file.Discrete(batch.name, batch.begin)) {
                if (series.empty()) continue;
                if (series.size() > firstCount) {
                    firstCount = series.size();
                    name = batch.name;
                    hint = batch.begin;
                }
                break;
            }
        }
    }
    ASSERT_GT(firstCount, 10u);
    const std::string limit = std::to_string(historian::MemoryCap::ValueBytes(firstCount + 1, 1));
    const auto hConnection = historian::postgres::PostgresConnection::Open(
        runtime::String::FromUtf8(pgtest::TestDatabase::Configuration(database.Primary()) + ";MemoryLimit=" + limit));
    Side server(hConnection);
    // A session left inside the COPY would fail the next statement with
    // another error than the limit's.
    for (int read = 0; read < 2; ++read) {
        EXPECT_THROW(server.Discrete(name, hint), runtime::OutOfMemoryException);
        EXPECT_EQ(server.Values(nullptr, runtime::DateTime()), file.Values(nullptr, runtime::DateTime()));
    }
    // The one session served every call.
    EXPECT_EQ(hConnection->SessionsOpened(), 1u);
}

// Eight threads read at once, ten rounds each, half of them history and half
// current values; the mismatches against the answers read alone, per thread.
std::vector<int> ReadFromEightThreads(Side& rServer, runtime::DateTime start, runtime::TimeSpan interval) {
    const auto expectedHistory = rServer.History(start, interval, 400);
    const auto expectedCurrent = rServer.Values(nullptr, runtime::DateTime());
    std::vector<int> mismatches(8, 0);
    std::atomic<std::size_t> ready{0};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < mismatches.size(); ++i) {
        threads.emplace_back([&, i] {
            // All start together, so that the first reads meet.
            ++ready;
            while (ready < mismatches.size()) std::this_thread::yield();
            for (int round = 0; round < 10; ++round) {
                if (i % 2 == 0 && rServer.History(start, interval, 400) != expectedHistory) ++mismatches[i];
                if (i % 2 == 1 && rServer.Values(nullptr, runtime::DateTime()) != expectedCurrent) ++mismatches[i];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    return mismatches;
}

// Reads from several threads on one server connection run at once, each on a
// session of its own from the connection's pool, and each gets the answer it
// gets alone.  A second session opens only while the first is lent, so more
// than one session means that reads overlapped.
TEST_F(BackendEquivalence, ReadsFromSeveralThreadsAtOnceEachGetTheirOwnAnswer) {
    const auto hConnection = historian::postgres::PostgresConnection::Open(
        runtime::String::FromUtf8(pgtest::TestDatabase::Configuration(database.Primary())));
    Side server(hConnection);
    EXPECT_EQ(hConnection->SessionsOpened(), 1u);
    EXPECT_EQ(ReadFromEightThreads(server, At("2026-11-30T06:00:00.125Z"), runtime::TimeSpan::FromSeconds(97)),
              std::vector<int>(8, 0));
    EXPECT_GT(hConnection->SessionsOpened(), 1u);
    EXPECT_LE(hConnection->SessionsOpened(), hConnection->Data().MostSessions());

    // The idle sessions are ended with the connection; the next read refuses.
    hConnection->Dispose();
    EXPECT_THROW(server.Values(nullptr, runtime::DateTime()), runtime::ObjectDisposedException);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string TerminateSessionsOf(const pgtest::TestDatabase& database) {
    return pgtest::QueryText(database.Primary(),
                             "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                             "WHERE datname = current_database() AND pid <> pg_backend_pid()");
}

// The server ends every session of the pool while they are idle (as an
// idle_session_timeout or an operator does): each is replaced by a new one to
// the same server as a read finds it dead, and no read fails.
TEST_F(BackendEquivalence, IdleSessionsThatTheServerEndedAreReplacedWithoutAFailedRead) {
    const std::string log = dir.File("replaced.log");
    const auto hConnection = historian::postgres::PostgresConnection::Open(runtime::String::FromUtf8(
        pgtest::TestDatabase::Configuration(database.Primary()) + ";Log=" + log));
    Side server(hConnection);
    const runtime::DateTime start = At("2026-11-30T06:00:00.125Z");
    const runtime::TimeSpan interval = runtime::TimeSpan::FromSeconds(97);
    ASSERT_EQ(ReadFromEightThreads(server, start, interval), std::vector<int>(8, 0));
    const std::size_t opened = hConnection->SessionsOpened();
    ASSERT_GT(opened, 1u);
    const auto expected = server.Values(nullptr, runtime::DateTime());
    const auto expectedHistory = server.History(start, interval, 400);

    EXPECT_EQ(TerminateSessionsOf(database), std::to_string(opened));
    // The first to find it out is a history read, whose samples come by COPY.
    EXPECT_EQ(server.History(start, interval, 400), expectedHistory);
    EXPECT_EQ(server.Values(nullptr, runtime::DateTime()), expected);
    EXPECT_EQ(ReadFromEightThreads(server, start, interval), std::vector<int>(8, 0));
    EXPECT_NE(ReadFile(log).find("ended an idle session"), std::string::npos) << ReadFile(log);
    EXPECT_EQ(ReadFile(log).find("Error"), std::string::npos) << ReadFile(log);
}

// Sessions ended by the server while reads run on them: a read in flight may
// fail, saying the connection was lost, and none answers wrongly; once the
// server lets the sessions be, every read succeeds on the same connection.
TEST_F(BackendEquivalence, OnlyTheReadsInFlightFailWhenTheServerEndsTheirSessions) {
    const auto hConnection = historian::postgres::PostgresConnection::Open(
        runtime::String::FromUtf8(pgtest::TestDatabase::Configuration(database.Primary())));
    Side server(hConnection);
    const runtime::DateTime start = At("2026-11-30T06:00:00.125Z");
    const runtime::TimeSpan interval = runtime::TimeSpan::FromSeconds(97);
    const auto expectedHistory = server.History(start, interval, 400);
    const auto expectedCurrent = server.Values(nullptr, runtime::DateTime());

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> failed{0};
    std::atomic<int> good{0};
    std::vector<std::string> reasons(8);
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        readers.emplace_back([&, i] {
            for (int round = 0; round < 400 && !stop; ++round) {
                try {
                    const bool right = i % 2 == 0 ? server.History(start, interval, 400) == expectedHistory
                                                  : server.Values(nullptr, runtime::DateTime()) == expectedCurrent;
                    ++(right ? good : wrong);
                } catch (const runtime::IOException& e) {
                    ++failed;
                    const std::string reason = e.what();
                    if (reason.find("was lost") == std::string::npos) reasons[i] = reason;
                }
            }
        });
    }
    for (int kill = 0; kill < 5; ++kill) {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        TerminateSessionsOf(database);
    }
    stop = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(good, 0);
    EXPECT_EQ(reasons, std::vector<std::string>(8)) << "failures other than a lost connection";
    EXPECT_EQ(ReadFromEightThreads(server, start, interval), std::vector<int>(8, 0))
        << failed << " reads failed while the sessions were ended";
}

// fork(), signals, descriptors and a proxy of plain sockets: POSIX only.
#if !defined(_WIN32)

// The server's sessions of the test's database other than the asking one.
// Every server session of the test's database but the asking one, as a list
// of process ids separated by commas.
std::string AllSessionsOf(const pgtest::TestDatabase& database) {
    return pgtest::QueryText(database.Primary(),
                             "SELECT coalesce(string_agg(pid::text, ',' ORDER BY pid), '') FROM pg_stat_activity "
                             "WHERE datname = current_database() AND pid <> pg_backend_pid()");
}

// The server sessions of the connections that name themselves
// `applicationName`, their process ids sorted as texts.  (By name, so that the
// test's own short sessions, which may still be ending, do not count.)
std::vector<std::string> SessionsOf(const pgtest::TestDatabase& database, const std::string& applicationName) {
    const std::string pids = pgtest::QueryText(
        database.Primary(),
        "SELECT coalesce(string_agg(pid::text, ',' ORDER BY pid), '') FROM pg_stat_activity "
        "WHERE datname = current_database() AND application_name = '" + applicationName + "'");
    std::vector<std::string> list;
    std::string::size_type begin = 0;
    while (begin < pids.size()) {
        const std::string::size_type end = std::min(pids.find(',', begin), pids.size());
        list.push_back(pids.substr(begin, end - begin));
        begin = end + 1;
    }
    std::sort(list.begin(), list.end());
    return list;
}

// Whether every session of `before` is still among `after`.
bool StillThere(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    return std::includes(after.begin(), after.end(), before.begin(), before.end());
}

// A child made by fork() gets the parent's connection with its sockets: its
// reads answer ERROR, and closing the connection there leaves the parent's
// server sessions as they were (libpq's goodbye would end them).
TEST_F(BackendEquivalence, AChildMadeByForkNeitherReadsOnNorEndsTheParentsSessions) {
    const std::string name = "kelbo-fork-test";
    const auto hConnection = historian::postgres::PostgresConnection::Open(runtime::String::FromUtf8(
        pgtest::TestDatabase::Configuration(database.Primary() + " application_name=" + name)));
    Side server(hConnection);
    const runtime::DateTime start = At("2026-11-30T06:00:00.125Z");
    const runtime::TimeSpan interval = runtime::TimeSpan::FromSeconds(97);
    ASSERT_EQ(ReadFromEightThreads(server, start, interval), std::vector<int>(8, 0));
    const auto expected = server.Values(nullptr, runtime::DateTime());
    const std::vector<std::string> sessions = SessionsOf(database, name);
    ASSERT_FALSE(sessions.empty());

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit codes: 0 as it should be, 1 a read that succeeded, 2 another
        // error, 3 a failure that does not name the cause.
        int code = 0;
        for (int read = 0; read < 10 && code == 0; ++read) {
            try {
                server.Values(nullptr, runtime::DateTime());
                code = 1;
            } catch (const runtime::IOException& e) {
                if (std::string(e.what()).find("fork()") == std::string::npos) code = 3;
            } catch (...) {
                code = 2;
            }
        }
        hConnection->Dispose();
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // Nothing has read since: the sessions are exactly the parent's.
    EXPECT_EQ(SessionsOf(database, name), sessions);
    // The parent reads on, on its own sessions (a busy machine may let the
    // eight threads meet more at once than before, so the pool may grow).
    EXPECT_EQ(ReadFromEightThreads(server, start, interval), std::vector<int>(8, 0));
    EXPECT_EQ(server.Values(nullptr, runtime::DateTime()), expected);
    EXPECT_TRUE(StillThere(sessions, SessionsOf(database, name)));
}

// The server's notices (here every DEBUG line the server writes) go to the
// connection's log, none to standard error, where libpq prints them itself.
// (Those of a session's start, before the session has its log, are libpq's.)
TEST_F(BackendEquivalence, TheServersNoticesGoToTheLogAndNotToStandardError) {
    const std::string log = dir.File("notices.log");
    const std::string captured = dir.File("stderr.txt");
    Side server(historian::postgres::PostgresConnection::Open(runtime::String::FromUtf8(
        pgtest::TestDatabase::Configuration(database.Primary() + " options='-c client_min_messages=debug5'") +
        ";Log=" + log)));
    const std::string before = ReadFile(log);
    std::fflush(stderr);
    const int saved = dup(2);
    ASSERT_GE(saved, 0);
    const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    close(file);
    std::vector<std::string> values;
    try {
        values = server.Values(nullptr, runtime::DateTime());
    } catch (const std::exception& e) {
        values.push_back(std::string("failed: ") + e.what());
    }
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    EXPECT_FALSE(values.empty());
    for (const std::string& value : values) EXPECT_EQ(value.find("failed"), std::string::npos) << value;
    EXPECT_EQ(ReadFile(captured), "");
    const std::string after = ReadFile(log).substr(before.size());
    EXPECT_NE(after.find("DEBUG:"), std::string::npos) << after;
}

// A loopback TCP proxy in front of one server port that can stop forwarding,
// as a network that drops everything: the kernel still takes what is sent,
// so the sessions' sockets stay up and silent.
class FreezingProxy {
public:
    explicit FreezingProxy(int serverPort) : m_serverPort(serverPort) {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listener, 16) != 0) {
            throw std::runtime_error("the proxy cannot listen");
        }
        socklen_t length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { Accept(); });
    }
    ~FreezingProxy() {
        m_stop = true;
        // The acceptor first: until it ends, it may add pumps.
        m_acceptor.join();
        for (std::thread& pump : m_pumps) pump.join();
        for (int socket : m_sockets) close(socket);
        close(m_listener);
    }
    FreezingProxy(const FreezingProxy&) = delete;
    FreezingProxy& operator=(const FreezingProxy&) = delete;

    int Port() const { return m_port; }
    void Freeze(bool frozen) { m_frozen = frozen; }

private:
    void Accept() {
        while (!m_stop) {
            pollfd entry{m_listener, POLLIN, 0};
            if (poll(&entry, 1, 50) <= 0) continue;
            const int client = accept(m_listener, nullptr, nullptr);
            if (client < 0) continue;
            const int server = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(m_serverPort));
            if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                close(client);
                if (server >= 0) close(server);
                continue;
            }
            m_sockets.push_back(client);
            m_sockets.push_back(server);
            m_pumps.emplace_back([this, client, server] { Pump(client, server); });
        }
    }
    // Both directions of one connection, until either side ends it.
    void Pump(int client, int server) {
        char buffer[65536];
        while (!m_stop) {
            if (m_frozen) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            pollfd entries[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (poll(entries, 2, 50) <= 0) continue;
            for (int side = 0; side < 2; ++side) {
                if ((entries[side].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
                const int from = side == 0 ? client : server;
                const int to = side == 0 ? server : client;
                const ssize_t got = read(from, buffer, sizeof buffer);
                if (got <= 0 || send(to, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) != got) {
                    shutdown(client, SHUT_RDWR);
                    shutdown(server, SHUT_RDWR);
                    return;
                }
            }
        }
    }

    int m_serverPort;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_frozen{false};
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::vector<std::thread> m_pumps;  // the acceptor's alone while it runs
    std::vector<int> m_sockets;        // the same
};

int PortOf(const std::string& conninfo) {
    const std::size_t at = conninfo.find("port=");
    return at == std::string::npos ? 0 : std::atoi(conninfo.c_str() + at + 5);
}

std::string WithPort(std::string conninfo, int port) {
    const std::size_t at = conninfo.find("port=");
    const std::size_t end = conninfo.find(' ', at);
    return conninfo.replace(at, end == std::string::npos ? std::string::npos : end - at,
                            "port=" + std::to_string(port));
}

void SignalSessionsOf(const pgtest::TestDatabase& database, int signal, const std::string& pids) {
    std::istringstream list(pids);
    std::string pid;
    while (std::getline(list, pid, ',')) {
        if (!pid.empty()) kill(static_cast<pid_t>(std::atoll(pid.c_str())), signal);
    }
    (void)database;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A server that stops answering, its session's process stopped (SIGSTOP) or
// the network between cut by a proxy that stops forwarding: a read answers
// ERROR naming the read timeout once it is up, and so does an open; once the
// server answers again, the next read on the same connection opens a fresh
// session and reads the right values.
TEST_F(BackendEquivalence, AServerThatStopsAnsweringFailsAReadAfterTheReadTimeoutAndTheNextReadRecovers) {
    for (const bool throughProxy : {false, true}) {
        SCOPED_TRACE(throughProxy ? "a proxy that stops forwarding" : "a stopped server session");
        FreezingProxy proxy(PortOf(database.Primary()));
        const std::string conninfo = throughProxy ? WithPort(database.Primary(), proxy.Port()) : database.Primary();
        const std::string log = dir.File(throughProxy ? "proxy.log" : "stopped.log");
        const std::string configuration =
            pgtest::TestDatabase::Configuration(conninfo) + ";ReadTimeout=2;Log=" + log;
        const auto hConnection = historian::postgres::PostgresConnection::Open(runtime::String::FromUtf8(configuration));
        Side server(hConnection);
        const auto expected = server.Values(nullptr, runtime::DateTime());

        const std::string stopped = AllSessionsOf(database);
        if (throughProxy) {
            proxy.Freeze(true);
        } else {
            SignalSessionsOf(database, SIGSTOP, stopped);
        }
        auto start = std::chrono::steady_clock::now();
        try {
            server.Values(nullptr, runtime::DateTime());
            ADD_FAILURE() << "the read succeeded";
        } catch (const runtime::IOException& e) {
            EXPECT_NE(std::string(e.what()).find("ReadTimeout"), std::string::npos) << e.what();
        }
        double seconds = SecondsSince(start);
        EXPECT_GE(seconds, 1.9);
        EXPECT_LT(seconds, 8.0);
        if (throughProxy) {
            // A new open waits no longer than the timeout either.
            start = std::chrono::steady_clock::now();
            EXPECT_THROW(historian::postgres::PostgresConnection::Open(runtime::String::FromUtf8(configuration)),
                         runtime::IOException);
            seconds = SecondsSince(start);
            EXPECT_LT(seconds, 8.0);
            proxy.Freeze(false);
        } else {
            SignalSessionsOf(database, SIGCONT, stopped);
        }
        EXPECT_EQ(server.Values(nullptr, runtime::DateTime()), expected);
        EXPECT_NE(ReadFile(log).find("ReadTimeout"), std::string::npos) << ReadFile(log);
        hConnection->Dispose();
    }
}

#endif  // !_WIN32

}  // namespace
}  // namespace historian_test
