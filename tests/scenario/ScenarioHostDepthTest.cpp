// A host opens a scenario whose nodes form one long chain through the
// plug-in, on a thread with a small stack: the open, the walk to the bottom,
// a read and the close must not take stack in proportion to the depth, as
// with the other backends.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "kelbo2.h"
#include "tests/integration/ChainWalk.h"
#include "tests/integration/PluginFunctions.h"
#include "tests/scenario/ScenarioTexts.h"
#include "tests/support/TestPlatform.h"

namespace {

using endtoend::ChainWalk;
using endtoend::OpenWalkAndClose;
using endtoend::Plugin;
using endtoend::Require;

constexpr int kDepth = 200000;
constexpr std::size_t kSmallStack = 256 * 1024;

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
