// Node, tag and connection queries: argument tests, positions, names, and the
// two times that are asked of the access library at every call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/model/ModelFixture.h"
#include "tests/support/ScriptedAccess.h"

using namespace scripted;
using modeltest::HandleMarker;
using modeltest::kCountMarker;
using modeltest::kTimeMarker;
using runtime::DateTime;
using runtime::DateTimeKind;
using ::testing::ElementsAre;

namespace {

// A{A1[]}[t1 t2] with the tree open and the first node and tag at hand.
class Queries : public ::testing::Test {
protected:
    // The node and tag handles belong to the tree and are good until the close; only m_hConnection
    // has to be given back. A failed ASSERT here keeps the test body from running, but TearDown
    // still runs. If the open failed, m_hConnection is still null, which the close accepts.
    void SetUp() override {
        ConnectionScript script;
        script.nodes = {Node("A").Nodes({Node("A1")}).Tags({Tag("t1"), Tag("t2")})};
        m_pModule = std::make_unique<ScriptedModule>(std::move(script));
        ASSERT_EQ(kelbo2_connectionOpen("", &m_hConnection), KELBO2_STATUS_OK);
        ASSERT_EQ(kelbo2_connectionGetNode(m_hConnection, 0, &m_hNode), KELBO2_STATUS_OK);
        ASSERT_EQ(kelbo2_nodeGetNode(m_hNode, 0, &m_hLeaf), KELBO2_STATUS_OK);
        ASSERT_EQ(kelbo2_nodeGetTag(m_hNode, 0, &m_hTag), KELBO2_STATUS_OK);
        // Opening the tree has filled the call list. Emptying it lets each test compare the list
        // with its own queries alone.
        m_pModule->ClearCalls();
    }
    void TearDown() override {
        // The close releases nodes and tags and disposes the connection, and the module records
        // this, so the module has to outlive it.
        EXPECT_EQ(kelbo2_connectionClose(m_hConnection), KELBO2_STATUS_OK);
        m_pModule.reset();
    }
    // Returns a reference into the script the module is using, so a time or fault set here takes
    // effect at the next query without reopening the tree.
    TagScript& TagT1() { return m_pModule->Script().nodes[0].tags[0]; }

    std::unique_ptr<ScriptedModule> m_pModule;
    kelbo2_connection_struct* m_hConnection = nullptr;
    kelbo2_node_struct* m_hNode = nullptr;
    // A1, which has neither children nor tags, so that even index 0 is out of range for it.
    kelbo2_node_struct* m_hLeaf = nullptr;
    kelbo2_tag_struct* m_hTag = nullptr;
};

// Each refused call: its status must be INVALID_ARGUMENT, its out-variable
// must keep the marker, and the access library must not be asked.
TEST_F(Queries, RefusedArgumentsWriteNothingAndAskNothing) {
    kelbo2_node_struct* hNode = HandleMarker<kelbo2_node_struct>();
    kelbo2_tag_struct* hTag = HandleMarker<kelbo2_tag_struct>();
    kelbo2_string_struct* hName = HandleMarker<kelbo2_string_struct>();
    // The out-variables are shared by all the cases and checked once after the loop: a write by
    // any refused call would replace the marker and stay visible there.
    unsigned int uCount = kCountMarker;
    kelbo2_long time = kTimeMarker;
    struct Case {
        const char* name;
        // Wrapping each call delays it until the loop runs. The lambdas hold references to the
        // variables above, so the table must not outlive this function.
        std::function<kelbo2_status_enum()> call;
    };
    // A has one child and two tags, so index 1 for a child and index 2 for a tag are the first
    // ones past the end. The huge index would be -1 if it were taken as signed, and would then
    // slip past a test that only compares it with the count.
    const Case cases[] = {
        {"connection count, null handle", [&] { return kelbo2_connectionGetNumNodes(nullptr, &uCount); }},
        {"connection count, null out", [&] { return kelbo2_connectionGetNumNodes(m_hConnection, nullptr); }},
        {"connection node, null handle", [&] { return kelbo2_connectionGetNode(nullptr, 0, &hNode); }},
        {"connection node, null out", [&] { return kelbo2_connectionGetNode(m_hConnection, 0, nullptr); }},
        {"connection node, index = count", [&] { return kelbo2_connectionGetNode(m_hConnection, 1, &hNode); }},
        {"connection node, huge index", [&] { return kelbo2_connectionGetNode(m_hConnection, 0xFFFFFFFFu, &hNode); }},
        {"current time, null handle", [&] { return kelbo2_connectionGetCurrentTime(nullptr, &time); }},
        {"current time, null out", [&] { return kelbo2_connectionGetCurrentTime(m_hConnection, nullptr); }},
        {"node name, null handle", [&] { return kelbo2_nodeGetName(nullptr, &hName); }},
        {"node name, null out", [&] { return kelbo2_nodeGetName(m_hNode, nullptr); }},
        {"child count, null handle", [&] { return kelbo2_nodeGetNumNodes(nullptr, &uCount); }},
        {"child count, null out", [&] { return kelbo2_nodeGetNumNodes(m_hNode, nullptr); }},
        {"child, null handle", [&] { return kelbo2_nodeGetNode(nullptr, 0, &hNode); }},
        {"child, null out", [&] { return kelbo2_nodeGetNode(m_hNode, 0, nullptr); }},
        {"child, index = count", [&] { return kelbo2_nodeGetNode(m_hNode, 1, &hNode); }},
        {"child of a leaf, index 0", [&] { return kelbo2_nodeGetNode(m_hLeaf, 0, &hNode); }},
        {"tag count, null handle", [&] { return kelbo2_nodeGetNumTags(nullptr, &uCount); }},
        {"tag count, null out", [&] { return kelbo2_nodeGetNumTags(m_hNode, nullptr); }},
        {"tag, null handle", [&] { return kelbo2_nodeGetTag(nullptr, 0, &hTag); }},
        {"tag, null out", [&] { return kelbo2_nodeGetTag(m_hNode, 0, nullptr); }},
        {"tag, index = count", [&] { return kelbo2_nodeGetTag(m_hNode, 2, &hTag); }},
        {"tag of a leaf, index 0", [&] { return kelbo2_nodeGetTag(m_hLeaf, 0, &hTag); }},
        {"tag name, null handle", [&] { return kelbo2_tagGetName(nullptr, &hName); }},
        {"tag name, null out", [&] { return kelbo2_tagGetName(m_hTag, nullptr); }},
        {"update time, null handle", [&] { return kelbo2_tagGetUpdateTime(nullptr, &time); }},
        {"update time, null out", [&] { return kelbo2_tagGetUpdateTime(m_hTag, nullptr); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), KELBO2_STATUS_INVALID_ARGUMENT) << c.name;
    }
    EXPECT_EQ(hNode, HandleMarker<kelbo2_node_struct>());
    EXPECT_EQ(hTag, HandleMarker<kelbo2_tag_struct>());
    EXPECT_EQ(hName, HandleMarker<kelbo2_string_struct>());
    EXPECT_EQ(uCount, kCountMarker);
    EXPECT_EQ(time, kTimeMarker);
    // This matters most for the two time queries, which do ask the access library when their
    // arguments are good.
    EXPECT_THAT(m_pModule->Calls(), ElementsAre());
}

TEST_F(Queries, LastIndexIsServedAndHandlesAreStable) {
    kelbo2_tag_struct* hLast = nullptr;
    ASSERT_EQ(kelbo2_nodeGetTag(m_hNode, 1, &hLast), KELBO2_STATUS_OK);
    EXPECT_EQ(modeltest::TagName(hLast), "t2");
    kelbo2_tag_struct* hAgain = nullptr;
    ASSERT_EQ(kelbo2_nodeGetTag(m_hNode, 1, &hAgain), KELBO2_STATUS_OK);
    // Asking twice for one position gives the same pointer, so a host may compare or keep node and
    // tag handles while the connection is open. String handles behave differently: each name query
    // makes a new one.
    EXPECT_EQ(hAgain, hLast);
    kelbo2_node_struct* hNode = nullptr;
    ASSERT_EQ(kelbo2_connectionGetNode(m_hConnection, 0, &hNode), KELBO2_STATUS_OK);
    EXPECT_EQ(hNode, m_hNode);
    unsigned int uCount = kCountMarker;
    ASSERT_EQ(kelbo2_nodeGetNumNodes(m_hLeaf, &uCount), KELBO2_STATUS_OK);
    // A node without children is a success with count 0, not a refused call.
    EXPECT_EQ(uCount, 0u);
}

TEST_F(Queries, NamesAreNewHandlesOfTheStoredText) {
    kelbo2_string_struct* hFirst = nullptr;
    kelbo2_string_struct* hSecond = nullptr;
    ASSERT_EQ(kelbo2_nodeGetName(m_hNode, &hFirst), KELBO2_STATUS_OK);
    ASSERT_EQ(kelbo2_nodeGetName(m_hNode, &hSecond), KELBO2_STATUS_OK);
    // The handles are compared while both are alive. Once one is freed, its address could be used
    // again and the comparison would mean nothing.
    EXPECT_NE(hFirst, hSecond);
    EXPECT_EQ(modeltest::TakeString(hFirst), "A");
    EXPECT_EQ(modeltest::TakeString(hSecond), "A");
    EXPECT_EQ(modeltest::TagName(m_hTag), "t1");
    // The names were read during the open. Three name queries later the access library has still
    // not been asked.
    EXPECT_THAT(m_pModule->Calls(), ElementsAre());
}

// How names the access library hands out reach the host.
TEST(Names, NullEmptyZeroAndWideCharacters) {
    struct Case {
        const char* label;
        runtime::String name;
        std::string expected;
    };
    // A null name and an empty one both reach the host as empty text. A zero character ends the
    // name, so "ab", zero, "cd" gives "ab"; the lengths 5 and 3 are spelled out because a plain
    // literal would stop at the zero before the code under test saw it. A surrogate without its
    // partner becomes U+FFFD, the bytes EF BF BD, and the characters on both sides survive.
    const Case cases[] = {
        {"plain", runtime::String(u"Reactor 1"), "Reactor 1"},
        {"null", runtime::String(), ""},
        {"empty", runtime::String(u""), ""},
        {"zero inside", runtime::String(std::u16string(u"ab\0cd", 5)), "ab"},
        {"zero first", runtime::String(std::u16string(u"\0cd", 3)), ""},
        {"non-ASCII", runtime::String(u"K\u00FChler \u20AC"), "K\xC3\xBChler \xE2\x82\xAC"},
        {"unpaired surrogate", runtime::String(std::u16string{u'x', char16_t(0xD800), u'y'}), "x\xEF\xBF\xBDy"},
    };
    for (const Case& c : cases) {
        ConnectionScript script;
        // The same name goes to a node and to a tag, so one table covers both name queries.
        script.nodes = {Node("N").NamedAs(c.name).Tags({Tag("T").NamedAs(c.name)})};
        ScriptedModule module(std::move(script));
        kelbo2_connection_struct* hConnection = nullptr;
        ASSERT_EQ(kelbo2_connectionOpen("", &hConnection), KELBO2_STATUS_OK);
        kelbo2_node_struct* hNode = nullptr;
        kelbo2_tag_struct* hTag = nullptr;
        ASSERT_EQ(kelbo2_connectionGetNode(hConnection, 0, &hNode), KELBO2_STATUS_OK) << c.label;
        ASSERT_EQ(kelbo2_nodeGetTag(hNode, 0, &hTag), KELBO2_STATUS_OK) << c.label;
        EXPECT_EQ(modeltest::NodeName(hNode), c.expected) << c.label;
        EXPECT_EQ(modeltest::TagName(hTag), c.expected) << c.label;
        kelbo2_connectionClose(hConnection);
    }
}

// A name handle outlives the connection it came from.
TEST(Names, HandleOutlivesTheConnection) {
    ConnectionScript script;
    script.nodes = {Node("Area")};
    ScriptedModule module(std::move(script));
    kelbo2_connection_struct* hConnection = nullptr;
    ASSERT_EQ(kelbo2_connectionOpen("", &hConnection), KELBO2_STATUS_OK);
    kelbo2_node_struct* hNode = nullptr;
    ASSERT_EQ(kelbo2_connectionGetNode(hConnection, 0, &hNode), KELBO2_STATUS_OK);
    kelbo2_string_struct* hName = nullptr;
    ASSERT_EQ(kelbo2_nodeGetName(hNode, &hName), KELBO2_STATUS_OK);
    kelbo2_connectionClose(hConnection);
    // hNode went with the tree at the close, but the string handle has its own copy of the text.
    // It belongs to the caller, and TakeString frees it here.
    EXPECT_EQ(modeltest::TakeString(hName), "Area");
}

// One time and the number of seconds since the start of 1970 in UTC that both time queries must
// give for it.
struct TimeCase {
    const char* label;
    DateTime time;
    kelbo2_long expected;
};

// Central European time: +1 in winter, +2 in summer.
const char* const kZone = "CET-1CEST,M3.5.0,M10.5.0/3";

// The expected values of local and unspecified times hold only under kZone. Noon on 1 July 2020 is
// 10:00 UTC, which gives 1593597600; noon on 15 January is 11:00 UTC, which gives 1579086000. A
// test that uses this table has to pin the zone first.
std::vector<TimeCase> TimeCases() {
    // The smallest and largest times give -1 whatever their kind, and so does the second just
    // before the epoch, by plain arithmetic, so a host cannot tell them apart by value. A fraction
    // is dropped and not rounded: 1.9 seconds gives 1. The result is cut to 32 bits, so 2147483648
    // wraps to the lowest value, written as -2147483647 - 1 because the positive number does not
    // fit a 32-bit int.
    return {
        {"minimum", DateTime::MinValue(), -1},
        {"maximum", DateTime::MaxValue(), -1},
        {"maximum of kind local", DateTime(DateTime::MaxTicks, DateTimeKind::Local), -1},
        {"epoch", DateTime(1970, 1, 1, 0, 0, 0, DateTimeKind::Utc), 0},
        {"fraction truncated", DateTime(1970, 1, 1, 0, 0, 1, DateTimeKind::Utc, 900), 1},
        {"before the epoch", DateTime(1969, 12, 31, 23, 59, 59, DateTimeKind::Utc), -1},
        {"last 32-bit second", DateTime(2038, 1, 19, 3, 14, 7, DateTimeKind::Utc), 2147483647},
        {"first wrapped second", DateTime(2038, 1, 19, 3, 14, 8, DateTimeKind::Utc), -2147483647 - 1},
        {"local in summer", DateTime(2020, 7, 1, 12, 0, 0, DateTimeKind::Local), 1593597600},
        {"local in winter", DateTime(2020, 1, 15, 12, 0, 0, DateTimeKind::Local), 1579086000},
        {"unspecified as local", DateTime(2020, 7, 1, 12, 0, 0, DateTimeKind::Unspecified), 1593597600},
    };
}

TEST_F(Queries, UpdateTimeAndCurrentTimeConvertAlike) {
    // The guard has to stay in scope for the whole loop, since the zone is pinned only as long as
    // it lives.
    modeltest::ZoneGuard zone(kZone);
    if (!zone.Pinned()) GTEST_SKIP() << zone.Reason();
    for (const TimeCase& c : TimeCases()) {
        // Both sources get the same time, so one expected value checks both conversions.
        TagT1().updateTime = c.time;
        m_pModule->Script().currentTime = c.time;
        kelbo2_long timeUpdate = kTimeMarker;
        kelbo2_long timeCurrent = kTimeMarker;
        // The status is OK even where -1 is expected: there -1 is a result and not the sign of a
        // failed call.
        EXPECT_EQ(kelbo2_tagGetUpdateTime(m_hTag, &timeUpdate), KELBO2_STATUS_OK) << c.label;
        EXPECT_EQ(kelbo2_connectionGetCurrentTime(m_hConnection, &timeCurrent), KELBO2_STATUS_OK) << c.label;
        EXPECT_EQ(timeUpdate, c.expected) << c.label;
        EXPECT_EQ(timeCurrent, c.expected) << c.label;
    }
}

TEST_F(Queries, UpdateTimeIsAskedAtEveryCall) {
    kelbo2_long time = kTimeMarker;
    TagT1().updateTime = DateTime(2021, 3, 4, 5, 6, 7, DateTimeKind::Utc);
    ASSERT_EQ(kelbo2_tagGetUpdateTime(m_hTag, &time), KELBO2_STATUS_OK);
    EXPECT_EQ(time, 1614834367);
    TagT1().updateTime = DateTime(2021, 3, 4, 5, 6, 9, DateTimeKind::Utc);
    ASSERT_EQ(kelbo2_tagGetUpdateTime(m_hTag, &time), KELBO2_STATUS_OK);
    // Only the script changed, by two seconds, and the answer follows it from 1614834367 to
    // 1614834369. A value stored at the open or at the first query would fail here.
    EXPECT_EQ(time, 1614834369);
    EXPECT_THAT(m_pModule->Calls(), ElementsAre("Tag t1.GetUpdateTime", "Tag t1.GetUpdateTime"));
}

TEST_F(Queries, FailingTimesGiveErrorAndKeepTheMarker) {
    // Whatever type is thrown, the host must see ERROR and no exception may cross the exported
    // functions.
    for (Fault fault : {Fault::Raise<runtime::IOException>("offline"), Fault::BadAlloc(), Fault::Foreign()}) {
        TagT1().failUpdateTime = fault;
        m_pModule->Script().failCurrentTime = fault;
        // The markers are set again in every round, so each fault is checked on its own. The
        // marker also differs from -1, which a successful query may return.
        kelbo2_long timeUpdate = kTimeMarker;
        kelbo2_long timeCurrent = kTimeMarker;
        EXPECT_EQ(kelbo2_tagGetUpdateTime(m_hTag, &timeUpdate), KELBO2_STATUS_ERROR);
        EXPECT_EQ(kelbo2_connectionGetCurrentTime(m_hConnection, &timeCurrent), KELBO2_STATUS_ERROR);
        EXPECT_EQ(timeUpdate, kTimeMarker);
        EXPECT_EQ(timeCurrent, kTimeMarker);
    }
    // Both stay usable once the access library recovers.
    TagT1().failUpdateTime = Fault();
    // A default Fault stands for no failure, so this takes the scripted exception away again.
    m_pModule->Script().failCurrentTime = Fault();
    TagT1().updateTime = DateTime(1970, 1, 1, 0, 0, 5, DateTimeKind::Utc);
    m_pModule->Script().currentTime = DateTime(1970, 1, 1, 0, 0, 6, DateTimeKind::Utc);
    kelbo2_long time = kTimeMarker;
    EXPECT_EQ(kelbo2_tagGetUpdateTime(m_hTag, &time), KELBO2_STATUS_OK);
    EXPECT_EQ(time, 5);
    EXPECT_EQ(kelbo2_connectionGetCurrentTime(m_hConnection, &time), KELBO2_STATUS_OK);
    EXPECT_EQ(time, 6);
    // Nothing is logged for a query that fails.
    EXPECT_THAT(m_pModule->CallsStartingWith("Log "), ElementsAre());
}

}  // namespace
