// Reads through PgBouncer in transaction pooling mode, as a site that pools
// its standbys has them: two host connections open one after the other, each
// reading the tree, current values and a history, must read what the file
// reads.  A pooled server connection serves the transactions of whichever
// client comes next, so nothing of a session (named prepared statements,
// settings) may outlive a transaction: PreparedStatements=Off.
#include <string>
#include <vector>

#include "tests/ha/HaCluster.h"
#include "tests/integration/EndToEnd.h"

namespace hatest {
namespace {

using Cells = std::vector<endtoend::CellValue>;

const std::vector<std::string> kPaths = {"Plant/Reactor R1/Temperature", "Plant/Reactor R1/Valve",
                                         "Plant/Reactor R1/Phase"};

class HaPgBouncerRead : public endtoend::EndToEnd {
protected:
    void SetUp() override {}
    void TearDown() override {
        for (kelbo2_connection_struct* hConnection : m_opened) F().connectionClose(hConnection);
    }

    // Opens a connection and makes it the one the fixture's helpers walk.
    kelbo2_status_enum Open(const std::string& configuration) {
        kelbo2_connection_struct* hConnection = nullptr;
        const kelbo2_status_enum status = F().connectionOpen(configuration.c_str(), &hConnection);
        if (status == KELBO2_STATUS_OK) m_opened.push_back(hConnection);
        m_hConnection = hConnection;
        return status;
    }

    // The current values, then every two minutes from a minute before the
    // first sample to past the last, one row of cells each.
    std::vector<Cells> Reads() {
        std::vector<Cells> reads;
        const auto tags = Tags(kPaths);
        kelbo2_vector_struct* hCurrent = nullptr;
        EXPECT_EQ(F().connectionReadCurrentData(m_hConnection, tags.data(), 3, &hCurrent), KELBO2_STATUS_OK);
        if (hCurrent != nullptr) reads.push_back(TakeCells(hCurrent));
        constexpr unsigned int kCount = 8;
        kelbo2_vector_struct* rows[kCount] = {};
        EXPECT_EQ(F().connectionReadHistoricalDataEx(m_hConnection, tags.data(), 3, endtoend::kT0 - 60, 120, kCount, rows),
                  KELBO2_STATUS_OK);
        for (kelbo2_vector_struct* hRow : rows) {
            if (hRow != nullptr) reads.push_back(TakeCells(hRow));
        }
        return reads;
    }

private:
    std::vector<kelbo2_connection_struct*> m_opened;
};

TEST_F(HaPgBouncerRead, ConnectionsThroughPgBouncerReadAsTheFile) {
    const HaCluster& ha = HaCluster::Shared();
    pgtest::TestDatabase database(ha.AsCluster());
    LoadWithTool(DatabasePath(), database.Primary());
    WaitForReplicas(ha.Primary());
    ASSERT_EQ(Open(Configuration()), KELBO2_STATUS_OK);
    const std::vector<Cells> expected = Reads();
    ASSERT_EQ(expected.size(), 9u);

    const std::string configuration = pgtest::TestDatabase::Configuration(
                                          pgtest::WithDatabase(ha.PgBouncer(), database.Name())) +
                                      ";PreparedStatements=Off;Log=" + LogPath();
    for (int connection = 1; connection <= 2; ++connection) {
        SCOPED_TRACE("connection " + std::to_string(connection));
        ASSERT_EQ(Open(configuration), KELBO2_STATUS_OK) << endtoend::ReadTextFile(LogPath());
        EXPECT_EQ(Reads(), expected) << endtoend::ReadTextFile(LogPath());
    }
}

}  // namespace
}  // namespace hatest
