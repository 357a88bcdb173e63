// Connections that cannot be made: each bad configuration answers
// KELBO2_STATUS_ERROR, says why in the log file it names, and leaves no file
// open behind.
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/EndToEnd.h"
#include "tests/support/TestPlatform.h"

namespace endtoend {
namespace {

int OpenFileCount() { return testplatform::OpenHandleCount(); }

struct Case {
    std::string name;           // also names the log file
    std::string configuration;  // without the Log entry, which each case adds
    std::string reason;         // a word the logged reason must hold
};

class BadConfiguration : public EndToEnd {
protected:
    static std::vector<Case> Cases() {
        const std::string notHistorian = Directory().File("notes.txt");
        std::ofstream(notHistorian) << "not a database\n";
        const std::string foreignDatabase = Directory().File("foreign.db");
        RunSql(foreignDatabase, "PRAGMA application_id = 1; CREATE TABLE IF NOT EXISTS t (x);");
        return {
            {"missing-file", "Database=" + Directory().File("missing.db"), "missing.db"},
            {"not-a-database", "Database=" + notHistorian, "notes.txt"},
            {"foreign-database", "Database=" + foreignDatabase, "foreign.db"},
            {"unknown-key", "Database=" + DatabasePath() + ";Colour=blue", "Colour"},
            {"no-database-key", "", "Database"},
            {"malformed-entry", "Database=" + DatabasePath() + ";garbage", "garbage"},
            {"bad-log-level", "Database=" + DatabasePath() + ";LogLevel=loud", "loud"},
        };
    }
    static std::string LogOf(const Case& c) { return Directory().File(c.name + ".log"); }

    // Opens with the case's configuration, which must fail and write nothing.
    void ExpectRefused(const Case& c) {
        const std::string configuration = c.configuration + ";Log=" + LogOf(c);
        kelbo2_connection_struct* const hMarker = reinterpret_cast<kelbo2_connection_struct*>(&m_hConnection);
        kelbo2_connection_struct* hConnection = hMarker;
        EXPECT_EQ(F().connectionOpen(configuration.c_str(), &hConnection), KELBO2_STATUS_ERROR);
        EXPECT_EQ(hConnection, hMarker);
        if (hConnection != hMarker) F().connectionClose(hConnection);
    }
};

TEST_F(BadConfiguration, EachIsRefusedWithoutLeavingAFileOpen) {
    const std::vector<Case> cases = Cases();
    // The connection of the fixture is open, so the module is loaded already.
    const int before = OpenFileCount();
    ASSERT_GT(before, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused(c);
        EXPECT_EQ(OpenFileCount(), before);
    }
}

TEST_F(BadConfiguration, EachLogsItsReasonInTheLogFileItNames) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        ExpectRefused(c);
        std::string log;
        EXPECT_NO_THROW(log = ReadTextFile(LogOf(c)));
        EXPECT_NE(log.find(c.reason), std::string::npos) << "log: " << log;
    }
}

TEST_F(BadConfiguration, OpeningAndClosingAgainLeavesNoFileOpen) {
    const int before = OpenFileCount();
    for (int i = 0; i < 3; ++i) {
        kelbo2_connection_struct* hConnection = nullptr;
        ASSERT_EQ(F().connectionOpen(Configuration().c_str(), &hConnection), KELBO2_STATUS_OK);
        F().connectionClose(hConnection);
    }
    EXPECT_EQ(OpenFileCount(), before);
}

}  // namespace
}  // namespace endtoend
