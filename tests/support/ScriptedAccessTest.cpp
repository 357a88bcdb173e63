// The scripted access library itself: what it records and raises, reached the
// way the plug-in reaches it.
#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

#include <new>
#include <stdexcept>
#include <string>

#include "tests/support/ScriptedAccess.h"
#include "access/AccessConnection.h"
#include "access/LoadedModules.h"
#include "runtime/Array.h"
#include "runtime/Object.h"

using namespace scripted;
using ::testing::ElementsAre;

namespace {

// Gives the first top-level node in a fresh object. The enumerator starts before the first
// element, so MoveNext has to come before Current. It is disposed here, which puts
// "Enumerator.Dispose" in the call log ahead of the first call on the node.
runtime::Ref<orvid::INode> FirstNode(orvid::IConnection& connection) {
    auto hEnumerator = connection.Nodes()->GetEnumerator();
    EXPECT_TRUE(hEnumerator->MoveNext());
    auto hNode = hEnumerator->Current();
    hEnumerator->Dispose();
    return hNode;
}

}  // namespace

TEST(ScriptedAccess, RegistersForItsLifetimeOnly) {
    {
        ScriptedModule module;
        EXPECT_NE(orvid::FindLoadedModule(orvid::kAdapterModuleName), nullptr);
        // The second constructor throws before it touches the registration, so the first module
        // stays in place and its own destructor clears the name.
        EXPECT_THROW(ScriptedModule second, std::logic_error);
    }
    EXPECT_EQ(orvid::FindLoadedModule(orvid::kAdapterModuleName), nullptr);
}

TEST(ScriptedAccess, RecordsTreeCallsAndReleases) {
    ConnectionScript script;
    script.nodes = {Node("A").Nodes({Node("B")}).Tags({Tag("t1")})};
    ScriptedModule module(std::move(script));
    {
        auto hConnection = orvid::CreateAccessConnection(runtime::String(u""));
        auto hNode = FirstNode(*hConnection);
        EXPECT_EQ(hNode->GetName(), runtime::String(u"A"));
        EXPECT_EQ(hNode->GetNumNodes(), 1);
        // LabelOf records nothing and the temporary reference dies with this statement, so the
        // lookup and "Release Node B" stand side by side in the expected log.
        EXPECT_EQ(LabelOf(hNode->GetNode(0)), "B");  // released at once
        auto hTag = hNode->GetTag(0);
        EXPECT_EQ(hTag->GetName(), runtime::String(u"t1"));
        // The log entry carries the level as its integer value, hence the 1 at the end of "Log src
        // | msg | 1".
        hConnection->LogMessage(u"src", u"msg", orvid::LogLevel::Error);
        // The tag is dropped before the node to fix the order of the two release entries. The
        // connection goes last, at the closing brace, after its Dispose.
        hTag.reset();
        hNode.reset();
        hConnection->Dispose();
    }
    // The log is compared after the scope has ended, because "Release Connection" is written only
    // when the last reference dies. An empty configuration leaves the first entry with a trailing
    // space.
    EXPECT_THAT(module.Calls(),
                ElementsAre("Configuration ", "Nodes", "GetEnumerator", "MoveNext", "Current", "Enumerator.Dispose",
                            "Node A.GetName", "Node A.GetNumNodes", "Node A.GetNode(0)", "Release Node B",
                            "Node A.GetTag(0)", "Tag t1.GetName", "Log src | msg | 1", "Release Tag t1",
                            "Release Node A", "Dispose", "Release Connection"));
    // An empty configuration has to reach the factory as an empty string, not as a null one.
    ASSERT_EQ(module.Configurations().size(), 1u);
    EXPECT_FALSE(module.Configurations()[0].IsNull());
}

TEST(ScriptedAccess, RaisesWhatWasScripted) {
    ConnectionScript script;
    script.nodes = {Node("A")
                        .FailName(Fault::Raise<runtime::IOException>("disk"))
                        .FailNumNodes(Fault::BadAlloc())
                        .FailNumTags(Fault::Foreign())
                        .ReportTags(0)
                        .FailNode(0, Fault::Raise("lookup"))};
    // Ordinals count from 0, so key 1 lets the first LogMessage through and raises at the second.
    script.failLog[1] = Fault::Raise("log");
    ScriptedModule module(std::move(script));
    auto hConnection = orvid::CreateAccessConnection(runtime::String(u"x"));
    auto hNode = FirstNode(*hConnection);
    try {
        hNode->GetName();
        ADD_FAILURE() << "GetName did not raise";
    } catch (const runtime::IOException& e) {
        EXPECT_EQ(e.Message(), runtime::String(u"disk"));
    }
    EXPECT_THROW(hNode->GetNumNodes(), std::bad_alloc);
    // GetNumTags applies its fault before it looks at the reported count, so ReportTags(0) does
    // not keep this call from raising.
    EXPECT_THROW(hNode->GetNumTags(), ForeignError);
    // Node A has no children, so the range check alone would raise ArgumentOutOfRangeException.
    // The scripted type shows that the fault for an index comes before that check.
    EXPECT_THROW(hNode->GetNode(0), runtime::InvalidOperationException);
    // A count that lies: index 0 is beyond the real (empty) tag list.
    EXPECT_THROW(hNode->GetTag(0), runtime::ArgumentOutOfRangeException);
    EXPECT_NO_THROW(hConnection->LogMessage(u"s", u"first", orvid::LogLevel::Error));
    EXPECT_THROW(hConnection->LogMessage(u"s", u"second", orvid::LogLevel::Error), runtime::Exception);
    EXPECT_EQ(module.Count("Log s | second | 1"), 1u);  // recorded before it raised
    hNode.reset();
    hConnection->Dispose();
}

TEST(ScriptedAccess, FactoryFailureRecordsTheConfiguration) {
    ConnectionScript script;
    script.failCreate = Fault::Raise<runtime::ArgumentException>("bad key");
    ScriptedModule module(std::move(script));
    // The factory stores the configuration before it applies failCreate, so the string can be
    // examined although no connection was made.
    EXPECT_THROW(orvid::CreateAccessConnection(runtime::String::FromUtf8("abc\xC3(")), runtime::ArgumentException);
    ASSERT_EQ(module.Configurations().size(), 1u);
    // The byte C3 opens a two-byte UTF-8 sequence, but "(" cannot continue it. The conversion puts
    // U+FFFD in place of C3 and keeps the "(".
    EXPECT_EQ(std::u16string(module.Configurations()[0].Units()), std::u16string(u"abc\uFFFD("));
}

TEST(ScriptedAccess, ReadsRecordArgumentsAndRunTheHook) {
    ConnectionScript script;
    script.nodes = {Node("A").Tags({Tag("t1"), Tag("t2")})};
    // The hook fills slot 1 only. Slot 0 staying null below shows that the scripted read itself
    // writes no values.
    script.readBatch = [](const auto& tags, const auto& values, const runtime::String&, runtime::DateTime) {
        (*values)[1] = runtime::Object::BoxDouble(2.5);
        EXPECT_EQ(tags->Length(), 2);
    };
    ScriptedModule module(std::move(script));
    auto hConnection = orvid::CreateAccessConnection(runtime::String(u""));
    auto hNode = FirstNode(*hConnection);
    auto hTags = runtime::NewArray<runtime::Ref<orvid::ITag>>(2);
    (*hTags)[0] = hNode->GetTag(0);
    (*hTags)[1] = hNode->GetTag(1);
    auto hValues = runtime::NewArray<runtime::Object>(2);
    const runtime::DateTime hint(1000, runtime::DateTimeKind::Utc);
    hConnection->ReadBatchData(hTags, hValues, u"B1", hint);
    EXPECT_TRUE((*hValues)[0].IsNull());
    EXPECT_EQ((*hValues)[1].UnboxDouble(), 2.5);
    ASSERT_EQ(module.Reads().size(), 1u);
    EXPECT_THAT(module.Reads()[0].tags, ElementsAre("t1", "t2"));
    EXPECT_EQ(module.Reads()[0].batch, runtime::String(u"B1"));
    EXPECT_EQ(module.Reads()[0].time.Ticks(), 1000);
    // The entry lists the operation, the tag labels, the length of the value array (2), the batch
    // name, and the ticks and kind of the hint.
    EXPECT_EQ(module.CallsStartingWith("Read"), std::vector<std::string>{"ReadBatchData [t1,t2] 2 B1 1000 Utc"});
    // The array holds the two tag references, so resetting it lets both tags go. The recorded read
    // keeps labels, not references.
    hTags.reset();
    hNode.reset();
    hConnection->Dispose();
}

// Scripted nodes and tags point into the script's tree.  Growing the tree
// moves the lists they point into; using one afterwards must fail the test
// with a message, not read freed memory (which the sanitizer build reports).
TEST(ScriptedAccess, TreeGrownUnderAHeldNodeOrTagFailsTheTestInsteadOfDangling) {
    ConnectionScript script;
    script.nodes = {Node("A").Tags({Tag("t1")})};
    ScriptedModule module(std::move(script));
    auto hConnection = orvid::CreateAccessConnection(runtime::String(u""));
    auto hNode = FirstNode(*hConnection);
    auto hTag = hNode->GetTag(0);
    // Enough additions that both lists move to new storage.
    for (int i = 0; i < 64; ++i) {
        // Node A is looked up by index in every round, because the push to nodes on the next line
        // may move it.
        module.Script().nodes[0].tags.push_back(Tag("u" + std::to_string(i)));
        module.Script().nodes.push_back(Node("N" + std::to_string(i)));
    }

    const char* const kMessage = "were added or removed while it lived";
    // The outer macro takes the one failure that the stale object reports and checks its text,
    // while the inner one catches the std::logic_error thrown right after it. Without the outer
    // macro this test itself would fail.
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(hTag->GetName(), std::logic_error), kMessage);
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(hTag->GetUpdateTime(), std::logic_error), kMessage);
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(hNode->GetNumTags(), std::logic_error), kMessage);
    // Index 1 exists in the grown list, so it is the check for a changed tree that stops this call
    // and not the range check.
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(hNode->GetTag(1), std::logic_error), kMessage);
    // Letting go touches nothing of the tree.
    hTag.reset();
    hNode.reset();
    // The release entries are written from the label each object copied when it was made, so they
    // come out right although the tree has moved.
    EXPECT_THAT(module.CallsStartingWith("Release "), ElementsAre("Release Tag t1", "Release Node A"));

    // Objects made after the change follow the grown tree.
    auto hFresh = FirstNode(*hConnection);
    // The original t1 plus 64 additions make 65 tags. With t1 at index 0, u0 sits at 1 and u63 at
    // 64.
    EXPECT_EQ(hFresh->GetNumTags(), 65);
    EXPECT_EQ(hFresh->GetTag(64)->GetName(), runtime::String(u"u63"));
    hFresh.reset();
    hConnection->Dispose();
}
