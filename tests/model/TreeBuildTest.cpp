// Building the tree at the open: the order of calls into the access library,
// and what each kind of failure leaves out and logs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/model/ModelFixture.h"
#include "tests/support/ScriptedAccess.h"

using namespace scripted;
using modeltest::DescribeTree;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// A{A1[a1t] A2[] A3[]}[t1 t2 t3] B[b1] C[]
ConnectionScript BaseScript() {
    // A has three children and three tags, so a failure at index 1 leaves a neighbour on each side
    // and shows whether the loop went on. The cases address this shape by position: nodes[0] is A,
    // nodes[1] is B, nodes[2] is C.
    ConnectionScript script;
    script.nodes = {
        Node("A").Nodes({Node("A1").Tags({Tag("a1t")}), Node("A2"), Node("A3")}).Tags({Tag("t1"), Tag("t2"), Tag("t3")}),
        Node("B").Tags({Tag("b1")}),
        Node("C"),
    };
    return script;
}

// BaseScript in the notation of DescribeTree. The two have to be changed together.
const char* const kFullTree = "A{A1[a1t] A2[] A3[]}[t1 t2 t3] B[b1] C[]";
// The message expected in the log wherever a case scripts Fault::BadAlloc.
const char* const kNoMemory = "Insufficient memory to continue the execution of the program.";

// One way for the open to go wrong. script edits a copy of the base tree before the open; tree is
// compared only when status is OK; logs is the complete list of log calls in order, and includes
// calls that were themselves made to fail.
struct BuildCase {
    const char* name;
    std::function<void(ConnectionScript&)> script;
    kelbo2_status_enum status;
    std::string tree;
    std::vector<std::string> logs;
};

// gtest finds this function by its name and argument type and uses it to print the parameter;
// without it, it would dump the bytes of the struct.
void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

std::string Log(const std::string& source, const std::string& message) {
    return "Log " + source + " | " + message + " | 1";
}
// The "Error: " prefix is left to the caller because not every log has it: a failing top-level
// node is logged with its bare message, a failing walk with the prefix.
std::string ConnectionLog(const std::string& message) { return Log("Connection::Connection", message); }
std::string NodeLog(const std::string& message) { return Log("Node::Node", message); }

// The cases map out nested guards. A failed child or tag is logged with its index and costs only
// itself. A failed count ends the rest of that node: children come before tags, so a failed child
// count costs the tags too, while a failed tag count keeps the children. A failed name gives up
// the node and is left to whoever was building it. A failed walk over the top level ends the walk
// but keeps the nodes already built.
const BuildCase kBuildCases[] = {
    {"NothingFails", [](ConnectionScript&) {}, KELBO2_STATUS_OK, kFullTree, {}},
    {"FactoryRaises", [](ConnectionScript& s) { s.failCreate = Fault::Raise<runtime::ArgumentException>("bad key"); },
     KELBO2_STATUS_ERROR, "", {}},
    {"NodesRaises", [](ConnectionScript& s) { s.failNodes = Fault::Raise<runtime::IOException>("offline"); },
     KELBO2_STATUS_OK, "", {ConnectionLog("Error: offline")}},
    {"GetEnumeratorRaises", [](ConnectionScript& s) { s.failGetEnumerator = Fault::BadAlloc(); }, KELBO2_STATUS_OK,
     "", {ConnectionLog(std::string("Error: ") + kNoMemory)}},
    {"MoveNextRaisesMidWalk", [](ConnectionScript& s) { s.failMoveNext[1] = Fault::Raise("moved"); },
     KELBO2_STATUS_OK, "A{A1[a1t] A2[] A3[]}[t1 t2 t3]", {ConnectionLog("Error: moved")}},
    {"CurrentRaises", [](ConnectionScript& s) { s.failCurrent[2] = Fault::Raise("current"); }, KELBO2_STATUS_OK,
     "A{A1[a1t] A2[] A3[]}[t1 t2 t3] B[b1]", {ConnectionLog("Error: current")}},
    {"EnumeratorDisposeRaises", [](ConnectionScript& s) { s.failEnumeratorDispose = Fault::Raise("dispose"); },
     KELBO2_STATUS_OK, kFullTree, {ConnectionLog("Error: dispose")}},
    {"TopLevelNameRaises", [](ConnectionScript& s) { s.nodes[1].FailName(Fault::Raise("no name")); },
     KELBO2_STATUS_OK, "A{A1[a1t] A2[] A3[]}[t1 t2 t3] C[]", {ConnectionLog("no name")}},
    {"TopLevelNameRaisesBadAlloc", [](ConnectionScript& s) { s.nodes[0].FailName(Fault::BadAlloc()); },
     KELBO2_STATUS_OK, "B[b1] C[]", {ConnectionLog(kNoMemory)}},
    {"TopLevelNameRaisesForeignType", [](ConnectionScript& s) { s.nodes[2].FailName(Fault::Foreign()); },
     KELBO2_STATUS_OK, "A{A1[a1t] A2[] A3[]}[t1 t2 t3] B[b1]",
     {ConnectionLog("An exception of unknown type was raised.")}},
    {"ChildLookupRaises", [](ConnectionScript& s) { s.nodes[0].FailNode(1, Fault::Raise("lookup")); },
     KELBO2_STATUS_OK, "A{A1[a1t] A3[]}[t1 t2 t3] B[b1] C[]", {NodeLog("Error: lookup, NodeIndex: 1")}},
    {"ChildNameRaises",
     [](ConnectionScript& s) { s.nodes[0].children[1].FailName(Fault::Raise<runtime::IOException>("disk")); },
     KELBO2_STATUS_OK, "A{A1[a1t] A3[]}[t1 t2 t3] B[b1] C[]", {NodeLog("Error: disk, NodeIndex: 1")}},
    {"TagLookupRaises", [](ConnectionScript& s) { s.nodes[0].FailTag(1, Fault::Raise("tag")); }, KELBO2_STATUS_OK,
     "A{A1[a1t] A2[] A3[]}[t1 t3] B[b1] C[]", {NodeLog("Error: tag, TagIndex: 1")}},
    {"TagNameRaisesBadAlloc", [](ConnectionScript& s) { s.nodes[0].tags[2].FailName(Fault::BadAlloc()); },
     KELBO2_STATUS_OK, "A{A1[a1t] A2[] A3[]}[t1 t2] B[b1] C[]",
     {NodeLog(std::string("Error: ") + kNoMemory + ", TagIndex: 2")}},
    {"ChildCountRaises", [](ConnectionScript& s) { s.nodes[0].FailNumNodes(Fault::Raise("count")); },
     KELBO2_STATUS_OK, "A[] B[b1] C[]", {NodeLog("Error: count")}},
    {"TagCountRaises", [](ConnectionScript& s) { s.nodes[0].FailNumTags(Fault::Foreign()); }, KELBO2_STATUS_OK,
     "A{A1[a1t] A2[] A3[]}[] B[b1] C[]", {NodeLog("Error: An exception of unknown type was raised.")}},
    {"NegativeChildCount", [](ConnectionScript& s) { s.nodes[0].ReportNodes(-1); }, KELBO2_STATUS_OK,
     "A[] B[b1] C[]", {NodeLog("Error: Non-negative number required. Parameter name: capacity")}},
    {"NegativeTagCount", [](ConnectionScript& s) { s.nodes[1].ReportTags(-5); }, KELBO2_STATUS_OK,
     "A{A1[a1t] A2[] A3[]}[t1 t2 t3] B[] C[]",
     {NodeLog("Error: Non-negative number required. Parameter name: capacity")}},
    {"ChildCountBeyondTheChildren", [](ConnectionScript& s) { s.nodes[0].ReportNodes(4); }, KELBO2_STATUS_OK,
     kFullTree,
     {NodeLog("Error: Index was out of range. Must be non-negative and less than the size of the collection., "
              "NodeIndex: 3")}},
    {"DeepTagFailureCostsOnlyThatTag",
     [](ConnectionScript& s) { s.nodes[0].children[0].tags[0].FailName(Fault::Raise("deep")); }, KELBO2_STATUS_OK,
     "A{A1[] A2[] A3[]}[t1 t2 t3] B[b1] C[]", {NodeLog("Error: deep, TagIndex: 0")}},
    {"FailuresAreLoggedInTheOrderTheyHappen",
     [](ConnectionScript& s) {
         // Children are built before tags, so the fault at the third child is logged before the
         // one at the first tag, although the tag's is scripted first here.
         s.nodes[0].FailTag(0, Fault::Raise("first tag"));
         s.nodes[0].children[2].FailName(Fault::Raise("third child"));
         s.nodes[2].FailName(Fault::Raise("last node"));
     },
     KELBO2_STATUS_OK, "A{A1[a1t] A2[]}[t2 t3] B[b1]",
     {NodeLog("Error: third child, NodeIndex: 2"), NodeLog("Error: first tag, TagIndex: 0"),
      ConnectionLog("last node")}},
    // A failing log is a failure of the guard that encloses the log call.
    {"LogFailsInPerChildGuard",
     [](ConnectionScript& s) {
         // A2 fails and its log fails as well. That second exception leaves the loop over A's
         // children and lands in A's own guard, so A3 and all of A's tags are never reached, while
         // A1 stays.
         s.nodes[0].children[1].FailName(Fault::Raise("boom"));
         s.failLog[0] = Fault::Raise("log down");
     },
     KELBO2_STATUS_OK, "A{A1[a1t]}[] B[b1] C[]",
     {NodeLog("Error: boom, NodeIndex: 1"), NodeLog("Error: log down")}},
    {"LogFailsInChildNodeGuard",
     [](ConnectionScript& s) {
         // The failing log is the one in A1's own guard, so the exception leaves A1 and reaches
         // A's guard for that child. A1 is lost with the tag it had yet to read; A goes on with
         // A2, A3 and its tags.
         s.nodes[0].children[0].FailNumTags(Fault::Raise("count"));
         s.failLog[0] = Fault::Raise("log down");
     },
     KELBO2_STATUS_OK, "A{A2[] A3[]}[t1 t2 t3] B[b1] C[]",
     {NodeLog("Error: count"), NodeLog("Error: log down, NodeIndex: 0")}},
    {"LogFailsInTopLevelNodeGuard",
     [](ConnectionScript& s) {
         // The same step one level higher: the exception leaves A, and the connection's guard for
         // a single top-level node catches it. A goes, together with the children it had already
         // built, and the walk continues with B.
         s.nodes[0].FailNumTags(Fault::Raise("count"));
         s.failLog[0] = Fault::Raise("log down");
     },
     KELBO2_STATUS_OK, "B[b1] C[]", {NodeLog("Error: count"), ConnectionLog("log down")}},
    {"LogFailsInConnectionInnerGuard",
     [](ConnectionScript& s) {
         // B's failure cannot be logged, so the exception leaves the guard for a single node and
         // ends the walk. A was already in the tree and stays, C is never reached, and the open
         // still succeeds.
         s.nodes[1].FailName(Fault::Raise("no name"));
         s.failLog[0] = Fault::Raise("log down");
     },
     KELBO2_STATUS_OK, "A{A1[a1t] A2[] A3[]}[t1 t2 t3]", {ConnectionLog("no name"), ConnectionLog("Error: log down")}},
    // Each failing log moves the failure one guard further out.
    {"LogFailsTwiceAndCostsTheParentItsRest",
     [](ConnectionScript& s) {
         // A1's guard fails to log, then A's guard for that child fails as well. The third log,
         // from A's own guard, succeeds, so A is kept but has neither children nor tags.
         s.nodes[0].children[0].FailNumTags(Fault::Raise("count"));
         s.failLog[0] = Fault::Raise("log down");
         s.failLog[1] = Fault::Raise("second");
     },
     KELBO2_STATUS_OK, "A[] B[b1] C[]",
     {NodeLog("Error: count"), NodeLog("Error: log down, NodeIndex: 0"), NodeLog("Error: second")}},
    {"LogFailsThriceAndCostsTheTopLevelNode",
     [](ConnectionScript& s) {
         // With the third log failing too, A itself is given up. The fourth log, from the
         // connection's guard for a single node, succeeds, so B and C are still built.
         s.nodes[0].children[0].FailNumTags(Fault::Raise("count"));
         s.failLog[0] = Fault::Raise("log down");
         s.failLog[1] = Fault::Raise("second");
         s.failLog[2] = Fault::Raise("third");
     },
     KELBO2_STATUS_OK, "B[b1] C[]",
     {NodeLog("Error: count"), NodeLog("Error: log down, NodeIndex: 0"), NodeLog("Error: second"),
      ConnectionLog("third")}},
    {"LogFailsInConnectionOuterGuard",
     [](ConnectionScript& s) {
         // The guard around the walk is the outermost one inside the connection. When its log
         // fails, nothing is left to absorb the exception, and the open itself reports ERROR.
         s.failNodes = Fault::Raise("offline");
         s.failLog[0] = Fault::Raise("log down");
     },
     KELBO2_STATUS_ERROR, "", {ConnectionLog("Error: offline")}},
};

class TreeBuild : public ::testing::TestWithParam<BuildCase> {};

TEST_P(TreeBuild, LeavesOutWhatFailedAndLogsIt) {
    const BuildCase& c = GetParam();
    ConnectionScript script = BaseScript();
    // The faults have to be in the script before the module takes it over, since everything under
    // test happens during the open.
    c.script(script);
    ScriptedModule module(std::move(script));

    kelbo2_connection_struct* hConnection = modeltest::HandleMarker<kelbo2_connection_struct>();
    // ASSERT, because the branches below choose between a real handle and the marker by the
    // expected status.
    ASSERT_EQ(kelbo2_connectionOpen("cfg", &hConnection), c.status);
    if (c.status == KELBO2_STATUS_OK) {
        EXPECT_EQ(DescribeTree(hConnection), c.tree);
        EXPECT_EQ(kelbo2_connectionClose(hConnection), KELBO2_STATUS_OK);
    } else {
        EXPECT_EQ(hConnection, modeltest::HandleMarker<kelbo2_connection_struct>());
    }
    // A log call that fails is recorded as well, so the expected lists hold it next to the log
    // that reports its failure.
    EXPECT_THAT(module.CallsStartingWith("Log "), ElementsAreArray(c.logs));
    // Whatever failed, every object of the access library has been let go,
    // and a connection that was made has been disposed once.
    EXPECT_EQ(module.LiveNodes(), 0);
    EXPECT_EQ(module.LiveTags(), 0);
    // The count of Nodes stands for the number of connections made: 0 when the factory raises, 1
    // otherwise. One comparison thus covers both kinds of case.
    EXPECT_EQ(module.Count("Dispose"), module.Count("Nodes"));
    EXPECT_EQ(module.Count("Release Connection"), module.Count("Nodes"));
}

// The case names become part of the test names, so each must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Failures, TreeBuild, ::testing::ValuesIn(kBuildCases),
                         [](const ::testing::TestParamInfo<BuildCase>& param) { return std::string(param.param.name); });

TEST(TreeBuildOrder, DepthFirstNameCountsLookupsThenTags) {
    ConnectionScript script;
    script.nodes = {
        Node("A").Nodes({Node("A1").Nodes({Node("A11")}).Tags({Tag("a1t")}), Node("A2")}).Tags({Tag("t1"), Tag("t2")}),
        Node("B"),
    };
    ScriptedModule module(std::move(script));
    kelbo2_connection_struct* hConnection = nullptr;
    ASSERT_EQ(kelbo2_connectionOpen("cfg", &hConnection), KELBO2_STATUS_OK);
    // The list is exact, so an extra or repeated call fails as well. Each child's whole subtree is
    // read between its lookup and the lookup of the next child, and a node's tag count is asked
    // only after its last child is done. Two top-level nodes take three MoveNext calls, the last
    // of which ends the walk.
    EXPECT_THAT(module.Calls(),
                ElementsAre("Configuration cfg", "Nodes", "GetEnumerator", "MoveNext", "Current",
                            "Node A.GetName", "Node A.GetNumNodes",
                            "Node A.GetNode(0)", "Node A1.GetName", "Node A1.GetNumNodes",
                            "Node A1.GetNode(0)", "Node A11.GetName", "Node A11.GetNumNodes", "Node A11.GetNumTags",
                            "Node A1.GetNumTags", "Node A1.GetTag(0)", "Tag a1t.GetName",
                            "Node A.GetNode(1)", "Node A2.GetName", "Node A2.GetNumNodes", "Node A2.GetNumTags",
                            "Node A.GetNumTags", "Node A.GetTag(0)", "Tag t1.GetName", "Node A.GetTag(1)",
                            "Tag t2.GetName",
                            "MoveNext", "Current", "Node B.GetName", "Node B.GetNumNodes", "Node B.GetNumTags",
                            "MoveNext", "Enumerator.Dispose"));
    // Walking the tree afterwards never asks the access library again.
    module.ClearCalls();
    EXPECT_EQ(DescribeTree(hConnection), "A{A1{A11[]}[a1t] A2[]}[t1 t2] B[]");
    EXPECT_THAT(module.Calls(), ElementsAre());
    kelbo2_connectionClose(hConnection);
}

// A failed walk still disposes the enumerator, once, before logging.
TEST(TreeBuildOrder, EnumeratorIsDisposedWhenTheWalkFails) {
    ConnectionScript script = BaseScript();
    script.failMoveNext[1] = Fault::Raise("moved");
    ScriptedModule module(std::move(script));
    kelbo2_connection_struct* hConnection = nullptr;
    ASSERT_EQ(kelbo2_connectionOpen("", &hConnection), KELBO2_STATUS_OK);
    const std::vector<std::string>& calls = module.Calls();
    // Keeps the index below from wrapping around, as size() is unsigned.
    ASSERT_GE(calls.size(), 2u);
    // By the time the failure is logged, the enumerator must already be gone, so the two entries
    // have to be the last ones in this order.
    EXPECT_EQ(calls[calls.size() - 2], "Enumerator.Dispose");
    EXPECT_EQ(calls.back(), ConnectionLog("Error: moved"));
    EXPECT_EQ(module.Count("Enumerator.Dispose"), 1u);
    kelbo2_connectionClose(hConnection);
}

// A failed name releases the node's reference before the failure is logged,
// and nothing more is asked of that node.
TEST(TreeBuildOrder, NodeWhoseNameFailsIsReleasedAndNotAskedFurther) {
    ConnectionScript script;
    // Y is there to show that a node without a name is not searched for children.
    script.nodes = {Node("A").Nodes({Node("X").FailName(Fault::Raise("bad")).Nodes({Node("Y")})})};
    ScriptedModule module(std::move(script));
    kelbo2_connection_struct* hConnection = nullptr;
    ASSERT_EQ(kelbo2_connectionOpen("", &hConnection), KELBO2_STATUS_OK);
    EXPECT_THAT(module.Calls(),
                ::testing::IsSupersetOf({"Node X.GetName", "Release Node X"}));
    EXPECT_EQ(module.Count("Node X.GetNumNodes"), 0u);
    const std::vector<std::string>& calls = module.Calls();
    // Gives the position of the first match, or the size of the list when there is none. The check
    // above makes sure that both calls for X are present before their positions are compared.
    auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
    EXPECT_LT(at("Node X.GetName"), at("Release Node X"));
    // The reference is dropped while the exception unwinds, which happens before the handler that
    // logs it runs.
    EXPECT_LT(at("Release Node X"), at(NodeLog("Error: bad, NodeIndex: 0")));
    kelbo2_connectionClose(hConnection);
}

}  // namespace

namespace {

// A chain of `depth` nodes n0 > n1 > ..., built from the bottom up.
NodeScript Chain(int depth, int failingName) {
    // The bottom node carries the only tag. depth must be at least 1, and a failingName outside 0
    // to depth - 1 gives a chain in which no name fails.
    NodeScript node = Node("n" + std::to_string(depth - 1)).Tags({Tag("bottom")});
    if (depth - 1 == failingName) node.FailName(Fault::Raise("deep"));
    // Each round wraps the chain so far in a new parent: for depth 3, n2 goes into n1 and then n1
    // into n0. node is moved from and given its new value straight away, so its emptied state is
    // never read.
    for (int level = depth - 2; level >= 0; --level) {
        NodeScript parent = Node("n" + std::to_string(level));
        if (level == failingName) parent.FailName(Fault::Raise("deep"));
        parent.Nodes({std::move(node)});
        node = std::move(parent);
    }
    return node;
}

// How many levels the host can walk down the first child from the top.
int ChainDepth(kelbo2_connection_struct* hConnection) {
    kelbo2_node_struct* hNode = nullptr;
    if (kelbo2_connectionGetNode(hConnection, 0, &hNode) != KELBO2_STATUS_OK) return 0;
    int depth = 1;
    // Starts at 1 for the top node and adds one for each level that has a child. n0 > n1 > n2
    // gives two rounds and the result 3; a connection without nodes has already returned 0.
    for (unsigned int uNodes = 0; kelbo2_nodeGetNumNodes(hNode, &uNodes) == KELBO2_STATUS_OK && uNodes > 0; ++depth) {
        kelbo2_nodeGetNode(hNode, 0, &hNode);
    }
    return depth;
}

// Deep in a long chain the guards work as near the top: the node whose name
// fails costs itself and what lies below, logged once by its parent, and
// everything is let go at the close.
TEST(TreeBuildDepth, AFailureDeepInALongChainCostsOnlyWhatLiesBelowIt) {
    ConnectionScript script;
    // The name of n900 fails, so n0 to n899 remain, which makes 900 levels, and the 599 nodes
    // below n900 are never looked at.
    script.nodes.push_back(Chain(1500, 900));
    ScriptedModule module(std::move(script));
    kelbo2_connection_struct* hConnection = nullptr;
    ASSERT_EQ(kelbo2_connectionOpen("", &hConnection), KELBO2_STATUS_OK);
    EXPECT_EQ(ChainDepth(hConnection), 900);
    // The index is 0 because every node in the chain is the only child of its parent. One entry
    // means that none of the 899 guards further up saw the failure.
    EXPECT_THAT(module.CallsStartingWith("Log "), ElementsAre(NodeLog("Error: deep, NodeIndex: 0")));
    EXPECT_EQ(module.Count("Node n901.GetName"), 0u);
    EXPECT_EQ(kelbo2_connectionClose(hConnection), KELBO2_STATUS_OK);
    EXPECT_EQ(module.LiveNodes(), 0);
    EXPECT_EQ(module.LiveTags(), 0);
    // The chain goes from the bottom up, the deepest node first.
    const std::vector<std::string> releases = module.CallsStartingWith("Release Node ");
    // The 900 nodes that were kept, plus n900. That one is released during the open when its name
    // fails, so it leads the list; the close then adds n899 up to n0.
    ASSERT_EQ(releases.size(), 901u);
    EXPECT_EQ(releases.front(), "Release Node n900");
    EXPECT_EQ(releases[1], "Release Node n899");
    EXPECT_EQ(releases.back(), "Release Node n0");
}

}  // namespace
