// MaxStandbyLag: a standby further behind its primary than the key allows is
// refused at the open, with the lag in the reason, while the other standby
// and a connection without the key open as ever.  The test stops one
// replica's replay (its startup process, SIGSTOP; Patroni resumes a replay
// that is merely paused) while the primary writes, which leaves it behind by
// as long as the stop lasts.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/ha/HaCluster.h"
#include "tests/integration/EndToEnd.h"

namespace hatest {
namespace {

class HaStandbyLag : public endtoend::EndToEnd {
protected:
    void SetUp() override {}
    void TearDown() override {
        for (kelbo2_connection_struct* hConnection : m_opened) F().connectionClose(hConnection);
        if (m_stopped > 0) kill(m_stopped, SIGCONT);
    }

    kelbo2_status_enum Open(const std::string& conninfo, const std::string& extra) {
        const std::string configuration = pgtest::TestDatabase::Configuration(conninfo) + extra + ";Log=" + LogPath();
        kelbo2_connection_struct* hConnection = nullptr;
        const kelbo2_status_enum status = F().connectionOpen(configuration.c_str(), &hConnection);
        if (hConnection != nullptr) m_opened.push_back(hConnection);
        return status;
    }

    std::vector<kelbo2_connection_struct*> m_opened;
    pid_t m_stopped = 0;  // the replica's startup process, while it is stopped
};

std::string OnPort(const std::string& conninfo, const std::string& port) {
    std::string result = conninfo;
    const std::size_t at = result.find("port=");
    const std::size_t end = result.find(' ', at);
    return result.replace(at, end == std::string::npos ? std::string::npos : end - at, "port=" + port);
}

TEST_F(HaStandbyLag, AStandbyFurtherBehindThanMaxStandbyLagIsRefusedAtTheOpen) {
    const HaCluster& ha = HaCluster::Shared();
    ha.Run("wait-healthy", {"150"}, std::chrono::seconds(170));
    pgtest::TestDatabase database(ha.AsCluster());
    LoadWithTool(DatabasePath(), database.Primary());
    WaitForReplicas(ha.Primary());
    const std::vector<std::string> replicas = ha.ReplicaPorts(ha.CurrentLeader());
    ASSERT_EQ(replicas.size(), 2u);
    const std::string behind = OnPort(database.Primary(), replicas[0]);
    const std::string current = OnPort(database.Primary(), replicas[1]);

    // Caught up, both standbys open under a bound of one second.
    ASSERT_EQ(Open(behind, ";MaxStandbyLag=1"), KELBO2_STATUS_OK) << endtoend::ReadTextFile(LogPath());

    const std::vector<Row> startup =
        QueryRows(behind, "SELECT pid::text AS pid FROM pg_stat_activity WHERE backend_type = 'startup'");
    ASSERT_EQ(startup.size(), 1u);
    m_stopped = static_cast<pid_t>(std::atoll(startup[0].at("pid").c_str()));
    ASSERT_EQ(kill(m_stopped, SIGSTOP), 0);
    pgtest::Execute(database.Primary(), "CREATE TABLE lag_probe (x int); INSERT INTO lag_probe VALUES (1)");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));

    EXPECT_EQ(Open(behind, ";MaxStandbyLag=1"), KELBO2_STATUS_ERROR);
    const std::string log = endtoend::ReadTextFile(LogPath());
    EXPECT_NE(log.find("s behind its primary, more than MaxStandbyLag=1 allows"), std::string::npos) << log;
    EXPECT_NE(log.find(replicas[0]), std::string::npos) << log;
    // A bound the lag is within, the other standby, and no bound at all.
    EXPECT_EQ(Open(behind, ";MaxStandbyLag=600"), KELBO2_STATUS_OK) << endtoend::ReadTextFile(LogPath());
    EXPECT_EQ(Open(current, ";MaxStandbyLag=1"), KELBO2_STATUS_OK) << endtoend::ReadTextFile(LogPath());
    EXPECT_EQ(Open(behind, ""), KELBO2_STATUS_OK) << endtoend::ReadTextFile(LogPath());

    kill(m_stopped, SIGCONT);
    m_stopped = 0;
    WaitForReplicas(ha.Primary());
    EXPECT_EQ(Open(behind, ";MaxStandbyLag=1"), KELBO2_STATUS_OK) << endtoend::ReadTextFile(LogPath());
}

}  // namespace
}  // namespace hatest
