// A host opens a scenario whose nodes form one long chain through the
// plug-in, on a thread with a small stack: the open, the walk to the bottom,
// a read and the close must not take stack in proportion to the depth, as
// with the other backends.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "kelbo2.h"
#include "tests/integration/PluginFunctions.h"
#include "tests/scenario/ScenarioTexts.h"
#include "tests/support/TestPlatform.h"

namespace {

using endtoend::Plugin;

constexpr int kDepth = 200000;
constexpr std::size_t kSmallStack = 256 * 1024;

void Require(kelbo2_status_enum status, const char* call) {
    if (status != KELBO2_STATUS_OK) throw std::runtime_error(std::string(call) + " failed");
}

struct ChainWalk {
    int depth = 0;
    std::string bottomName;
    kelbo2_value_type_enum bottomType = KELBO2_VALUE_FLOAT;
};

ChainWalk OpenWalkAndClose(const std::string& configuration) {
    const endtoend::PluginFunctions& f = Plugin();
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
    kelbo2_string_struct* hName = nullptr;
    Require(f.nodeGetName(hNode, &hName), "kelbo2_nodeGetName");
    char buffer[32] = {};
    unsigned int uLength = sizeof buffer;
    Require(f.stringCopy(hName, buffer, &uLength), "kelbo2_stringCopy");
    f.stringFree(hName);
    walk.bottomName.assign(buffer, uLength);
    kelbo2_tag_struct* hTag = nullptr;
    Require(f.nodeGetTag(hNode, 0, &hTag), "kelbo2_nodeGetTag");
    kelbo2_vector_struct* hVector = nullptr;
    Require(f.connectionReadCurrentData(hConnection, &hTag, 1, &hVector), "kelbo2_connectionReadCurrentData");
    Require(f.vectorGetType(hVector, 0, &walk.bottomType), "kelbo2_vectorGetType");
    f.vectorFree(hVector);
    Require(f.connectionClose(hConnection), "kelbo2_connectionClose");
    return walk;
}

TEST(ScenarioThroughThePlugin, AChainOf200000NodesOpensWalksAndClosesOnA256KilobyteStack) {
    const std::string directory = testplatform::MakeTempDirectory("scenario-chain-");
    const std::string file = testplatform::JoinPath(directory, "chain.json");
    // The tag at the bottom reads as a runtime array nested as deep as the
    // format allows, which the host sees as a null cell.
    testplatform::WriteWholeFile(
        file,
        scenariotest::ChainScenario(kDepth, "", R"(, "tags": [{"name": "t", "type": "double", "value": 2.5}])",
                                    R"(, "faults": [{"operation": "ReadCurrentData", "tag": ")" +
                                        scenariotest::ChainPath(1, kDepth) + R"(/t", "value": )" +
                                        scenariotest::NestedArrays(100, "1") + "}]"),
        0644);
    Require(Plugin().initialize(), "kelbo2_initialize");
    ChainWalk walk;
    std::string failure;
    testplatform::RunOnThreadWithStack(kSmallStack, [&] {
        try {
            walk = OpenWalkAndClose("Backend=Scenario;File=" + file +
                                    ";Log=" + testplatform::JoinPath(directory, "log.txt"));
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    Plugin().uninitialize();
    testplatform::RemoveTree(directory);
    ASSERT_EQ(failure, "");
    EXPECT_EQ(walk.depth, kDepth);
    EXPECT_EQ(walk.bottomName, "n" + std::to_string(kDepth));
    EXPECT_EQ(walk.bottomType, KELBO2_VALUE_NULL);
}

}  // namespace
