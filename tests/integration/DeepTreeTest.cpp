// A historian whose nodes form one long chain: the open, the walk to the
// bottom and the close must not take stack in proportion to the depth.
#include <gtest/gtest.h>

#include <string>

#include "tests/integration/EndToEnd.h"
#include "tests/support/TestPlatform.h"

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

std::string NameOf(kelbo2_node_struct* hNode) {
    kelbo2_string_struct* hName = nullptr;
    Require(Plugin().nodeGetName(hNode, &hName), "kelbo2_nodeGetName");
    char buffer[32] = {};
    unsigned int uLength = sizeof buffer;
    Require(Plugin().stringCopy(hName, buffer, &uLength), "kelbo2_stringCopy");
    Plugin().stringFree(hName);
    return std::string(buffer, uLength);
}

struct ChainWalk {
    int depth = 0;
    std::string bottomName;
    unsigned int bottomTags = 0;
    kelbo2_value_type_enum bottomType = KELBO2_VALUE_NULL;
    float bottomValue = 0;
};

// Opens, walks down the only child of each node, reads the tag at the bottom
// and closes; every status on the way must be OK.
ChainWalk OpenWalkAndClose(const std::string& configuration) {
    const PluginFunctions& f = Plugin();
    ChainWalk walk;
    kelbo2_connection_struct* hConnection = nullptr;
    Require(f.connectionOpen(configuration.c_str(), &hConnection), "kelbo2_connectionOpen");
    kelbo2_node_struct* hNode = nullptr;
    Require(f.connectionGetNode(hConnection, 0, &hNode), "kelbo2_connectionGetNode");
    for (walk.depth = 1;; ++walk.depth) {
        unsigned int uNodes = 0;
        Require(f.nodeGetNumNodes(hNode, &uNodes), "kelbo2_nodeGetNumNodes");
        if (uNodes == 0) break;
        Require(f.nodeGetNode(hNode, 0, &hNode), "kelbo2_nodeGetNode");
    }
    walk.bottomName = NameOf(hNode);
    Require(f.nodeGetNumTags(hNode, &walk.bottomTags), "kelbo2_nodeGetNumTags");
    kelbo2_tag_struct* hTag = nullptr;
    Require(f.nodeGetTag(hNode, 0, &hTag), "kelbo2_nodeGetTag");
    kelbo2_vector_struct* hVector = nullptr;
    Require(f.connectionReadCurrentData(hConnection, &hTag, 1, &hVector), "kelbo2_connectionReadCurrentData");
    Require(f.vectorGetType(hVector, 0, &walk.bottomType), "kelbo2_vectorGetType");
    Require(f.vectorGetFloat(hVector, 0, &walk.bottomValue), "kelbo2_vectorGetFloat");
    f.vectorFree(hVector);
    Require(f.connectionClose(hConnection), "kelbo2_connectionClose");
    return walk;
}

TEST(DeepTree, AChainOf200000NodesOpensWalksAndClosesOnA256KilobyteStack) {
    TempDirectory directory;
    const std::string database = directory.File("chain.db");
    RunSql(database, ReadTextFile(KELBO_SCHEMA_SQL_FILE) + ChainSql(kDepth));
    Require(Plugin().initialize(), "kelbo2_initialize");

    ChainWalk walk;
    std::string failure;
    testplatform::RunOnThreadWithStack(kSmallStack, [&] {
        try {
            walk = OpenWalkAndClose("Database=" + database);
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

}  // namespace
}  // namespace endtoend
