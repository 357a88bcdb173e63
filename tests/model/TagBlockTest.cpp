// A node keeps its tags in one block of slots; when that block cannot be had,
// each tag takes memory of its own inside its guard.  This program replaces
// the array form of operator new that does not throw, which only the block
// asks for, so that the open can be made without the block.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>

#include "tests/model/ModelFixture.h"
#include "tests/support/ScriptedAccess.h"

namespace {

bool g_bRefuseBlocks = false;
int g_iRefused = 0;

}  // namespace

void* operator new[](std::size_t uSize, const std::nothrow_t&) noexcept {
    if (g_bRefuseBlocks) {
        ++g_iRefused;
        return nullptr;
    }
    try {
        return ::operator new[](uSize);
    } catch (...) {
        return nullptr;
    }
}

using namespace scripted;

namespace {

ConnectionScript Script() {
    ConnectionScript script;
    script.nodes = {Node("A").Nodes({Node("A1").Tags({Tag("a1"), Tag("a2")})}).Tags({Tag("t1"), Tag("t2"), Tag("t3")}),
                    Node("B").Tags({Tag("b1")})};
    // A tag in the middle that fails leaves its place to the next one.
    script.nodes[0].tags[1].FailName(Fault::Raise("no name"));
    return script;
}

// The same tree, the same tags left out and every tag released at the
// close, with the block and without it.
TEST(TagBlock, WithoutTheBlockEveryTagIsBuiltAndFreedAlone) {
    for (const bool bRefuse : {false, true}) {
        SCOPED_TRACE(bRefuse ? "without the block" : "with the block");
        ScriptedModule module(Script());
        kelbo2_connection_struct* hConnection = nullptr;
        g_iRefused = 0;
        g_bRefuseBlocks = bRefuse;
        const auto status = kelbo2_connectionOpen("", &hConnection);
        g_bRefuseBlocks = false;
        ASSERT_EQ(status, KELBO2_STATUS_OK);
        // One block for each of the three nodes that have tags.
        EXPECT_EQ(g_iRefused, bRefuse ? 3 : 0);
        EXPECT_EQ(modeltest::DescribeTree(hConnection), "A{A1[a1 a2]}[t1 t3] B[b1]");
        EXPECT_EQ(module.LiveTags(), 5);
        EXPECT_EQ(kelbo2_connectionClose(hConnection), KELBO2_STATUS_OK);
        EXPECT_EQ(module.LiveTags(), 0);
    }
}

}  // namespace
