// The table of backends, in a build that has every backend and in one
// without libpq: a configuration names its backend there, and a backend the
// build lacks is refused as such, never taken for another.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "adapter/Backends.h"
#include "adapter/sqlite/SqliteConnection.h"
#include "runtime/Exception.h"
#include "tests/backends/HistorianTestSupport.h"

namespace {

using historian_test::ScratchDirectory;

TEST(BackendTable, OpensTheBackendTheConfigurationNames) {
    ScratchDirectory dir;
    historian_test::WriteFixture(dir.File("plant.db"));
    const auto hConnection = historian::OpenConnection(runtime::String::FromUtf8("Database=" + dir.File("plant.db")));
    EXPECT_NE(dynamic_cast<historian::sqlite::SqliteConnection*>(hConnection.get()), nullptr);
    EXPECT_EQ(historian::Describe(*hConnection), "historian " + dir.File("plant.db"));
    hConnection->Dispose();
}

#ifdef KELBO_TEST_WITHOUT_POSTGRESQL
std::string Contents(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A build without the server backend says so, and does not read the server
// configuration as a historian file with an empty name.
TEST(BackendTable, ABuildWithoutTheServerBackendRefusesIt) {
    ScratchDirectory dir;
    const std::string log = dir.File("module.log");
    const std::string configuration =
        "Backend=PostgreSQL;Connection={host=127.0.0.1 port=1 password=secret};Log=" + log;
    try {
        historian::OpenConnection(runtime::String::FromUtf8(configuration));
        FAIL() << "the open succeeded";
    } catch (const runtime::NotSupportedException& e) {
        EXPECT_STREQ(e.what(), "This build has no PostgreSQL backend.");
    }
    const std::string logged = Contents(log);
    EXPECT_NE(logged.find("The connection cannot be opened: This build has no PostgreSQL backend."), std::string::npos)
        << logged;
    EXPECT_EQ(logged.find("does not exist"), std::string::npos) << logged;
}
#endif

}  // namespace
