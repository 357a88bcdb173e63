// The leader dies by SIGKILL, its Patroni or its postmaster, while hosts read
// through HAProxy's primary port in threads of their own: a read in flight
// may answer ERROR, none answers a wrong value, and a new open through the
// same port, tried again until it answers, reads the data from the leader
// that the cluster has then.  The test reports how long that took.
#include <atomic>
#include <chrono>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/ha/HaCluster.h"
#include "tests/integration/EndToEnd.h"

namespace hatest {
namespace {

using Cells = std::vector<endtoend::CellValue>;
using Clock = std::chrono::steady_clock;

// A bound on the wait, not a target: Patroni's leader key lives 10 s.
constexpr std::chrono::seconds kFailoverBound{90};

// Whether the server a session through `conninfo` reaches is in recovery,
// and its own port; an empty row when no session can be had.
Row ServerBehind(const std::string& conninfo) {
    try {
        return QueryRows(conninfo, "SELECT pg_is_in_recovery()::text AS recovery, inet_server_port()::text AS port").at(0);
    } catch (const std::runtime_error&) {
        return {{"recovery", ""}, {"port", ""}};
    }
}

class HaFailover : public endtoend::EndToEnd, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {}
    // The node killed comes back, also when the test failed half way, so
    // that the tests after it find the stack whole.
    void TearDown() override {
        StopReaders();
        for (kelbo2_connection_struct* hConnection : {m_hConnection, m_hAfter}) {
            if (hConnection != nullptr) F().connectionClose(hConnection);
        }
        if (m_killed.empty()) return;
        try {
            const HaCluster& ha = HaCluster::Shared();
            ha.Run("start-node", {m_killed});
            ha.Run("wait-healthy", {"150"}, std::chrono::seconds(170));
        } catch (const std::runtime_error& error) {
            ADD_FAILURE() << "the stack did not heal after the kill of " << m_killed << ": " << error.what();
        }
    }

    std::string Configuration(const std::string& conninfo) const {
        return pgtest::TestDatabase::Configuration(conninfo) + ";Log=" + LogPath();
    }

    // One float tag of the fixture on a connection, or null when its tree
    // cannot be walked.
    kelbo2_tag_struct* Temperature(kelbo2_connection_struct* hConnection) {
        kelbo2_connection_struct* const hSaved = m_hConnection;
        m_hConnection = hConnection;
        kelbo2_tag_struct* hTag = nullptr;
        try {
            hTag = Tag("Plant/Reactor R1/Temperature");
        } catch (const std::runtime_error&) {
        }
        m_hConnection = hSaved;
        return hTag;
    }

    kelbo2_status_enum ReadCurrent(kelbo2_connection_struct* hConnection, kelbo2_tag_struct* hTag, Cells& rCells) {
        if (hTag == nullptr) return KELBO2_STATUS_ERROR;
        kelbo2_vector_struct* hVector = nullptr;
        const kelbo2_status_enum status = F().connectionReadCurrentData(hConnection, &hTag, 1, &hVector);
        if (status == KELBO2_STATUS_OK) rCells = TakeCells(hVector);
        return status;
    }

    // Hosts that read the tag over and over on connections of their own
    // until stopped, counting the answers that are not the tag's value.
    void StartReaders(const std::string& configuration, int count) {
        for (int i = 0; i < count; ++i) {
            kelbo2_connection_struct* hConnection = nullptr;
            ASSERT_EQ(F().connectionOpen(configuration.c_str(), &hConnection), KELBO2_STATUS_OK);
            m_readerConnections.push_back(hConnection);
            kelbo2_tag_struct* hTag = Temperature(hConnection);
            ASSERT_NE(hTag, nullptr);
            m_readers.emplace_back([this, hConnection, hTag] {
                while (!m_stopReaders) {
                    Cells cells;
                    if (ReadCurrent(hConnection, hTag, cells) != KELBO2_STATUS_OK) {
                        ++m_readerErrors;
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    } else if (cells != Cells{endtoend::Float(80)}) {
                        ++m_readerWrong;
                    } else {
                        ++m_readerGood;
                    }
                }
            });
        }
    }
    void StopReaders() {
        m_stopReaders = true;
        for (std::thread& reader : m_readers) reader.join();
        m_readers.clear();
        for (kelbo2_connection_struct* hConnection : m_readerConnections) F().connectionClose(hConnection);
        m_readerConnections.clear();
    }

    kelbo2_connection_struct* m_hAfter = nullptr;
    std::string m_killed;
    std::vector<kelbo2_connection_struct*> m_readerConnections;
    std::vector<std::thread> m_readers;
    std::atomic<bool> m_stopReaders{false};
    std::atomic<int> m_readerErrors{0};
    std::atomic<int> m_readerWrong{0};
    std::atomic<int> m_readerGood{0};
};

TEST_P(HaFailover, ANewOpenThroughThePrimaryPortReadsFromTheLeaderAfterTheKill) {
    const HaCluster& ha = HaCluster::Shared();
    // Whatever ran before, the stack is whole when the kill comes.
    ha.Run("wait-healthy", {"150"}, std::chrono::seconds(170));
    pgtest::TestDatabase database(ha.AsCluster());
    LoadWithTool(DatabasePath(), database.Primary());
    WaitForReplicas(ha.Primary());
    // Short connect attempts, so that each try through HAProxy while no node
    // takes the primary's place ends soon.
    const std::string conninfo = database.Primary() + " connect_timeout=2";
    const std::string configuration = Configuration(conninfo);
    ASSERT_EQ(F().connectionOpen(configuration.c_str(), &m_hConnection), KELBO2_STATUS_OK);
    kelbo2_tag_struct* const hTag = Temperature(m_hConnection);
    Cells cells;
    ASSERT_EQ(ReadCurrent(m_hConnection, hTag, cells), KELBO2_STATUS_OK);
    ASSERT_EQ(cells, Cells{endtoend::Float(80)});

    StartReaders(configuration, 4);
    const HaCluster::Leader before = ha.CurrentLeader();
    m_killed = ha.Run("kill-leader", {GetParam()});
    const Clock::time_point kill = Clock::now();
    EXPECT_EQ(m_killed, before.name);

    // Until HAProxy has marked the old leader down (two failed checks), a
    // new session may still reach its PostgreSQL, which runs on when only
    // its Patroni died: an open counts once it reads from a primary on
    // another node, or after a postmaster's death from any primary.
    const bool mustMove = std::string(GetParam()) == "patroni";
    const std::string killedPort = ha.NodePort(m_killed);
    int attempts = 0;
    bool done = false;
    while (!done && Clock::now() - kill < kFailoverBound) {
        if (m_hAfter != nullptr) F().connectionClose(m_hAfter);
        m_hAfter = nullptr;
        ++attempts;
        cells.clear();
        if (F().connectionOpen(configuration.c_str(), &m_hAfter) == KELBO2_STATUS_OK &&
            ReadCurrent(m_hAfter, Temperature(m_hAfter), cells) == KELBO2_STATUS_OK) {
            const Row server = ServerBehind(conninfo);
            done = server.at("recovery") == "false" && (!mustMove || server.at("port") != killedPort);
        }
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - kill).count();
    ASSERT_TRUE(done) << "no open through the primary port read from a new primary within " << kFailoverBound.count()
                      << " s of the kill; the log:\n" << endtoend::ReadTextFile(LogPath());
    EXPECT_EQ(cells, Cells{endtoend::Float(80)});

    // The session that answered is on the node that leads now.
    const HaCluster::Leader after = ha.CurrentLeader();
    const Row session = ServerBehind(conninfo);
    EXPECT_EQ(session.at("recovery"), "false");
    EXPECT_EQ(session.at("port"), after.port);
    // Without its Patroni the old leader cannot keep the leader key; a
    // postmaster that died is started again by its Patroni, which may keep
    // the key if it is back within the key's life.
    if (mustMove) {
        EXPECT_NE(after.name, before.name);
    }
    std::ostringstream report;
    report << std::fixed << std::setprecision(1) << "kill -KILL of the " << GetParam() << " of the leader "
           << before.name << ": a new open through the primary port read after " << seconds << " s (" << attempts
           << " opens), from " << after.name;
    // The readers go on until every one of them has read again.
    const int goodAtFailover = m_readerGood;
    const Clock::time_point recovered = Clock::now();
    while (m_readerGood < goodAtFailover + 40 && Clock::now() - recovered < std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    StopReaders();
    EXPECT_EQ(m_readerWrong, 0);
    // Every failed read says why in the log.
    if (m_readerErrors > 0) {
        EXPECT_NE(endtoend::ReadTextFile(LogPath()).find("The call failed: "), std::string::npos);
    }
    EXPECT_GE(m_readerGood, goodAtFailover + 40) << "the readers did not read again after the failover";
    report << "; 4 reading hosts: " << m_readerGood << " good reads, " << m_readerErrors << " errors, "
           << m_readerWrong << " wrong";
    std::cout << "[ REPORT   ] " << report.str() << std::endl;
    RecordProperty("failover_seconds", report.str());

    // The connection opened before the kill lost its session with the old
    // leader's place behind HAProxy; its next read opens another session to
    // the same host and port, HAProxy's primary port, which leads to the new
    // leader now, and reads the right value there.
    cells.clear();
    EXPECT_EQ(ReadCurrent(m_hConnection, hTag, cells), KELBO2_STATUS_OK) << endtoend::ReadTextFile(LogPath());
    EXPECT_EQ(cells, Cells{endtoend::Float(80)});
}

INSTANTIATE_TEST_SUITE_P(Kill, HaFailover, ::testing::Values("patroni", "postgres"),
                         [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

}  // namespace
}  // namespace hatest
