// MaxStandbyLag: a standby further behind its primary than the key allows is
// refused at the open, with the lag in the reason, while the other standby
// and a connection without the key open as ever.  The test holds one
// replica's replay (pg_wal_replay_pause) while the primary writes, which
// leaves it behind by as long as the hold lasts.
#include <chrono>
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
        if (!m_paused.empty()) {
            try {
                QueryRows(m_paused, "SELECT pg_wal_replay_resume()::text AS resumed");
            } catch (const std::runtime_error& error) {
                ADD_FAILURE() << "the replica's replay cannot be resumed: " << error.what();
            }
        }
    }

    kelbo2_status_enum Open(const std::string& conninfo, const std::string& extra) {
        const std::string configuration = pgtest::TestDatabase::Configuration(conninfo) + extra + ";Log=" + LogPath();
        kelbo2_connection_struct* hConnection = nullptr;
        const kelbo2_status_enum status = F().connectionOpen(configuration.c_str(), &hConnection);
        if (hConnection != nullptr) m_opened.push_back(hConnection);
        return status;
    }

    std::vector<kelbo2_connection_struct*> m_opened;
    std::string m_paused;  // the connection string of the replica whose replay is held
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

    m_paused = behind;
    QueryRows(behind, "SELECT pg_wal_replay_pause()::text AS paused");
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

    QueryRows(behind, "SELECT pg_wal_replay_resume()::text AS resumed");
    m_paused.clear();
    WaitForReplicas(ha.Primary());
    EXPECT_EQ(Open(behind, ";MaxStandbyLag=1"), KELBO2_STATUS_OK) << endtoend::ReadTextFile(LogPath());
}

}  // namespace
}  // namespace hatest
