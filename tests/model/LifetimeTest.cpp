// Opening and closing: what reaches the access library's factory, and how the
// tree and the access library's connection are let go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/model/ModelFixture.h"
#include "tests/support/ScriptedAccess.h"

using namespace scripted;
using ::testing::ElementsAre;

namespace {

// Five nodes (A, A1, A11, A2, B) and four tags (a1t, t1, t2, b1). The live counts and release
// lists below are written out for this shape and have to change with it.
ConnectionScript TwoLevelScript() {
    ConnectionScript script;
    script.nodes = {
        Node("A").Nodes({Node("A1").Nodes({Node("A11")}).Tags({Tag("a1t")}), Node("A2")}).Tags({Tag("t1"), Tag("t2")}),
        Node("B").Tags({Tag("b1")}),
    };
    return script;
}

// Every call after the open, from the first release on.
std::vector<std::string> CallsFromFirstRelease(const ScriptedModule& module) {
    const std::vector<std::string>& calls = module.Calls();
    // rfind with a start position of 0 can match only at the very beginning, which makes it a
    // prefix test. When no call matches, first equals end and the result is empty.
    auto first = std::find_if(calls.begin(), calls.end(),
                              [](const std::string& call) { return call.rfind("Release ", 0) == 0; });
    return std::vector<std::string>(first, calls.end());
}

TEST(Close, ReleasesSubtreesThenTagsThenNodeAndDisposesOnceAtTheEnd) {
    ScriptedModule module(TwoLevelScript());
    kelbo2_connection_struct* hConnection = nullptr;
    ASSERT_EQ(kelbo2_connectionOpen("", &hConnection), KELBO2_STATUS_OK);
    // The tree holds every node and tag it built, and nothing else does.
    EXPECT_EQ(module.LiveNodes(), 5);
    EXPECT_EQ(module.LiveTags(), 4);
    EXPECT_EQ(module.CallsStartingWith("Release ").size(), 0u);

    EXPECT_EQ(kelbo2_connectionClose(hConnection), KELBO2_STATUS_OK);
    // The order is post-order: a node's children go first, each with its own subtree, then its
    // tags, then the node. A1 therefore waits for A11 and a1t, and A for A1, A2, t1 and t2.
    // Dispose comes only after the last node has gone.
    EXPECT_THAT(CallsFromFirstRelease(module),
                ElementsAre("Release Node A11", "Release Tag a1t", "Release Node A1", "Release Node A2",
                            "Release Tag t1", "Release Tag t2", "Release Node A", "Release Tag b1", "Release Node B",
                            "Dispose", "Release Connection"));
}

TEST(Close, DisposeThatRaisesStillFreesEverything) {
    // An exception of the runtime's own, an allocation failure and a foreign type: the close must
    // swallow all three and still report OK.
    for (Fault fault : {Fault::Raise<runtime::ObjectDisposedException>("gone"), Fault::BadAlloc(), Fault::Foreign()}) {
        ConnectionScript script = TwoLevelScript();
        script.failDispose = fault;
        ScriptedModule module(std::move(script));
        kelbo2_connection_struct* hConnection = nullptr;
        ASSERT_EQ(kelbo2_connectionOpen("", &hConnection), KELBO2_STATUS_OK);
        EXPECT_EQ(kelbo2_connectionClose(hConnection), KELBO2_STATUS_OK);
        EXPECT_EQ(module.LiveNodes(), 0);
        EXPECT_EQ(module.LiveTags(), 0);
        // The raising call is recorded too, so 1 means that it was made and not tried again.
        EXPECT_EQ(module.Count("Dispose"), 1u);
        EXPECT_EQ(module.Calls().back(), "Release Connection");
    }
}

TEST(Close, NullHandleIsAccepted) { EXPECT_EQ(kelbo2_connectionClose(nullptr), KELBO2_STATUS_OK); }

TEST(Open, NullArgumentsConstructNothing) {
    ScriptedModule module(TwoLevelScript());
    // Starting from a marker instead of null shows that a refused open does not even clear the
    // variable.
    kelbo2_connection_struct* hConnection = modeltest::HandleMarker<kelbo2_connection_struct>();
    EXPECT_EQ(kelbo2_connectionOpen(nullptr, &hConnection), KELBO2_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(hConnection, modeltest::HandleMarker<kelbo2_connection_struct>());
    EXPECT_EQ(kelbo2_connectionOpen("cfg", nullptr), KELBO2_STATUS_INVALID_ARGUMENT);
    // Not even a Configuration entry is recorded, so both arguments are checked before the factory
    // is reached.
    EXPECT_THAT(module.Calls(), ElementsAre());
}

TEST(Open, FactoryFailureLeavesNothingBehind) {
    ConnectionScript script = TwoLevelScript();
    script.failCreate = Fault::Raise<runtime::FileNotFoundException>("no database");
    ScriptedModule module(std::move(script));
    kelbo2_connection_struct* hConnection = modeltest::HandleMarker<kelbo2_connection_struct>();
    EXPECT_EQ(kelbo2_connectionOpen("cfg", &hConnection), KELBO2_STATUS_ERROR);
    EXPECT_EQ(hConnection, modeltest::HandleMarker<kelbo2_connection_struct>());
    // The factory was asked and raised, so there is no connection to take down and neither Dispose
    // nor a release may follow.
    EXPECT_THAT(module.Calls(), ElementsAre("Configuration cfg"));
}

// When the open fails after the access library's connection was made, that
// connection is taken down as a close would: tree first, then one Dispose.
TEST(Open, FailureAfterTheConnectionWasMadeDisposesIt) {
    ConnectionScript script = TwoLevelScript();
    // The walk fails at the second Current, after A and its subtree were built. That alone would
    // give a successful open with a partial tree; the log of that failure has to fail too before
    // the open gives up.
    script.failCurrent[1] = Fault::Raise("walk");
    script.failLog[0] = Fault::Raise("log down");
    ScriptedModule module(std::move(script));
    kelbo2_connection_struct* hConnection = modeltest::HandleMarker<kelbo2_connection_struct>();
    EXPECT_EQ(kelbo2_connectionOpen("", &hConnection), KELBO2_STATUS_ERROR);
    EXPECT_EQ(hConnection, modeltest::HandleMarker<kelbo2_connection_struct>());
    EXPECT_EQ(module.LiveNodes(), 0);
    EXPECT_EQ(module.LiveTags(), 0);
    const std::vector<std::string> tail = CallsFromFirstRelease(module);
    // front() and end() - 3 below need at least this many entries.
    ASSERT_GE(tail.size(), 3u);
    EXPECT_EQ(tail.front(), "Release Node A11");
    EXPECT_THAT(std::vector<std::string>(tail.end() - 3, tail.end()),
                ElementsAre("Release Node A", "Dispose", "Release Connection"));
    EXPECT_EQ(module.Count("Dispose"), 1u);
}

TEST(Open, ConfigurationReachesTheFactoryAsText) {
    struct Case {
        const char* szConfiguration;
        std::u16string expected;
    };
    // Malformed UTF-8 is replaced, not refused. In the third case C3 announces a two-byte
    // character but 28 cannot continue it, so C3 alone becomes U+FFFD and 28 stays as it is. A
    // leading byte order mark is kept as U+FEFF, and the text ends at the first zero byte.
    const Case cases[] = {
        {"", u""},
        {"Database=plant.db;Log=x", u"Database=plant.db;Log=x"},
        {"abc\xC3\x28", u"abc\uFFFD\u0028"},
        {"\xEF\xBB\xBFkey=\xE2\x82\xAC", u"\uFEFFkey=\u20AC"},
        {"cut\0after", u"cut"},
    };
    for (const Case& c : cases) {
        ScriptedModule module;
        kelbo2_connection_struct* hConnection = nullptr;
        ASSERT_EQ(kelbo2_connectionOpen(c.szConfiguration, &hConnection), KELBO2_STATUS_OK);
        ASSERT_EQ(module.Configurations().size(), 1u);
        // An empty configuration must arrive as an empty string, which is not the same as a null
        // one.
        EXPECT_FALSE(module.Configurations()[0].IsNull()) << c.szConfiguration;
        EXPECT_EQ(std::u16string(module.Configurations()[0].Units()), c.expected) << c.szConfiguration;
        kelbo2_connectionClose(hConnection);
    }
}

TEST(Open, ServerWithoutNodes) {
    ScriptedModule module;
    kelbo2_connection_struct* hConnection = nullptr;
    ASSERT_EQ(kelbo2_connectionOpen("", &hConnection), KELBO2_STATUS_OK);
    unsigned int uNumNodes = modeltest::kCountMarker;
    EXPECT_EQ(kelbo2_connectionGetNumNodes(hConnection, &uNumNodes), KELBO2_STATUS_OK);
    EXPECT_EQ(uNumNodes, 0u);
    kelbo2_node_struct* hNode = modeltest::HandleMarker<kelbo2_node_struct>();
    // With a count of 0, index 0 is already out of range.
    EXPECT_EQ(kelbo2_connectionGetNode(hConnection, 0, &hNode), KELBO2_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(hNode, modeltest::HandleMarker<kelbo2_node_struct>());
    EXPECT_THAT(module.CallsStartingWith("Log "), ElementsAre());
    kelbo2_connectionClose(hConnection);
}

TEST(Open, TwoConnectionsAreIndependent) {
    ScriptedModule module(TwoLevelScript());
    kelbo2_connection_struct* hFirst = nullptr;
    kelbo2_connection_struct* hSecond = nullptr;
    ASSERT_EQ(kelbo2_connectionOpen("one", &hFirst), KELBO2_STATUS_OK);
    ASSERT_EQ(kelbo2_connectionOpen("two", &hSecond), KELBO2_STATUS_OK);
    EXPECT_NE(hFirst, hSecond);
    EXPECT_EQ(kelbo2_connectionClose(hFirst), KELBO2_STATUS_OK);
    // One module serves both connections, so this count adds up over them: 1 after the first
    // close, 2 after the second.
    EXPECT_EQ(module.Count("Dispose"), 1u);
    EXPECT_EQ(modeltest::DescribeTree(hSecond), "A{A1{A11[]}[a1t] A2[]}[t1 t2] B[b1]");
    EXPECT_EQ(kelbo2_connectionClose(hSecond), KELBO2_STATUS_OK);
    EXPECT_EQ(module.Count("Dispose"), 2u);
}

}  // namespace
