// A historian whose nodes form one long chain: the open, the walk to the
// bottom and the close must not take stack in proportion to the depth.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/integration/ChainWalk.h"
#include "tests/integration/EndToEnd.h"
#include "tests/postgres/TestBackends.h"
#include "tests/support/TestPlatform.h"
#ifdef KELBO_HAVE_POSTGRESQL
#include "tests/postgres/PostgresTestServer.h"
#endif

namespace endtoend {
namespace {

constexpr int kDepth = 200000;
constexpr std::size_t kSmallStack = 256 * 1024;

// Nodes 1..depth, each the only child of the one before, and one tag with a
// sample on the deepest node.
std::string ChainSql(int depth) {
    const std::string last = std::to_string(depth);
    return "WITH RECURSIVE chain(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM chain WHERE i < " + last +
           ") INSERT INTO nodes SELECT i, CASE WHEN i = 1 THEN NULL ELSE i - 1 END, 0, 'n' || i FROM chain;"
           "INSERT INTO tags VALUES (1, " + last + ", 0, 'bottom', 'double', 0);"
           "INSERT INTO samples VALUES (1, 1600000000000, 2.5);";
}

class DeepTree : public ::testing::TestWithParam<pgtest::Backend> {};

TEST_P(DeepTree, AChainOf200000NodesOpensWalksAndClosesOnA256KilobyteStack) {
    TempDirectory directory;
    const std::string database = directory.File("chain.db");
    RunSql(database, ReadTextFile(KELBO_SCHEMA_SQL_FILE) + ChainSql(kDepth));
    std::string configuration = "Database=" + database;
#ifdef KELBO_HAVE_POSTGRESQL
    std::unique_ptr<pgtest::TestDatabase> hServer;
    if (GetParam() == pgtest::Backend::PostgreSQL) {
        hServer = std::make_unique<pgtest::TestDatabase>();
        hServer->Load(database);
        configuration = pgtest::TestDatabase::Configuration(hServer->Primary());
    }
#endif
    Require(Plugin().initialize(), "kelbo2_initialize");

    ChainWalk walk;
    std::string failure;
    testplatform::RunOnThreadWithStack(kSmallStack, [&] {
        try {
            walk = OpenWalkAndClose(configuration);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    Plugin().uninitialize();
    ASSERT_EQ(failure, "");
    EXPECT_EQ(walk.depth, kDepth);
    EXPECT_EQ(walk.bottomName, "n" + std::to_string(kDepth));
    EXPECT_EQ(walk.bottomTags, 1u);
    EXPECT_EQ(walk.bottomType, KELBO2_VALUE_FLOAT);
    EXPECT_EQ(walk.bottomValue, 2.5f);
}

INSTANTIATE_TEST_SUITE_P(Backends, DeepTree, ::testing::ValuesIn(pgtest::AllBackends()), pgtest::BackendName);

}  // namespace
}  // namespace endtoend
