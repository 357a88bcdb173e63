// A node keeps its tags in one block of slots, cut from the connection's tag
// arena; when the arena has no mapping to give, the block comes from the
// heap, and when that cannot be had either, each tag takes memory of its own
// inside its guard.  This program replaces the array form of operator new
// that does not throw, which only the heap block asks for, and on Linux the
// system's mmap, which only the arena asks for, so that the open can be made
// without either.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "model/TagArena.h"
#include "tests/model/ModelFixture.h"
#include "tests/support/ScriptedAccess.h"

#ifdef __linux__
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

bool g_bRefuseBlocks = false;
int g_iRefusedBlocks = 0;
bool g_bRefuseMaps = false;
int g_iRefusedMaps = 0;

}  // namespace

void* operator new[](std::size_t uSize, const std::nothrow_t&) noexcept {
    if (g_bRefuseBlocks) {
        ++g_iRefusedBlocks;
        return nullptr;
    }
    try {
        return ::operator new[](uSize);
    } catch (...) {
        return nullptr;
    }
}

#ifdef __linux__
// The program's own mmap takes the place of the C library's for every caller
// that links it by name; the C library's heap maps through its own internal
// entry, which this leaves alone.
extern "C" void* mmap(void* pAddress, std::size_t uLength, int prot, int flags, int fd, off_t offset) {
    if (g_bRefuseMaps) {
        ++g_iRefusedMaps;
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return reinterpret_cast<void*>(syscall(SYS_mmap, pAddress, uLength, prot, flags, fd, offset));
}
constexpr bool kCanRefuseMaps = true;
#else
// Windows' VirtualAlloc cannot be replaced from the program: there only the
// arena's own path runs.
constexpr bool kCanRefuseMaps = false;
#endif

using namespace scripted;

namespace {

ConnectionScript Script() {
    ConnectionScript script;
    script.nodes = {Node("A").Nodes({Node("A1").Tags({Tag("a1"), Tag("a2")})}).Tags({Tag("t1"), Tag("t2"), Tag("t3")}),
                    Node("B").Tags({Tag("b1")}), Node("C")};
    // A tag in the middle that fails leaves its place to the next one.
    script.nodes[0].tags[1].FailName(Fault::Raise("no name"));
    return script;
}

// The same tree, the same tags left out and every tag released at the close,
// whichever memory the tags found.  Each of the three nodes that have tags
// asks the arena, and, when the arena refuses, the heap for its block.
TEST(TagBlock, EveryWayToTheTagsMemoryBuildsTheSameTree) {
    struct Case {
        const char* szName;
        bool bRefuseMaps;
        bool bRefuseBlocks;
        int iRefusedMaps;
        int iRefusedBlocks;
    };
    const Case cases[] = {
        {"from the arena", false, false, 0, 0},
        {"a block from the heap", true, false, 3, 0},
        {"a tag at a time", true, true, 3, 3},
        // The heap is not asked while the arena gives.
        {"from the arena, the heap refusing", false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        if (c.bRefuseMaps && !kCanRefuseMaps) continue;
        ScriptedModule module(Script());
        kelbo2_connection_struct* hConnection = nullptr;
        g_iRefusedMaps = 0;
        g_iRefusedBlocks = 0;
        g_bRefuseMaps = c.bRefuseMaps;
        g_bRefuseBlocks = c.bRefuseBlocks;
        const auto status = kelbo2_connectionOpen("", &hConnection);
        g_bRefuseMaps = false;
        g_bRefuseBlocks = false;
        ASSERT_EQ(status, KELBO2_STATUS_OK);
        EXPECT_EQ(g_iRefusedMaps, c.iRefusedMaps);
        EXPECT_EQ(g_iRefusedBlocks, c.iRefusedBlocks);
        EXPECT_EQ(modeltest::DescribeTree(hConnection), "A{A1[a1 a2]}[t1 t3] B[b1] C[]");
        // The one failing tag is the only line of the log.
        const std::vector<std::string> logs = module.CallsStartingWith("Log ");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(logs[0].find("TagIndex: 1"), std::string::npos) << logs[0];
        EXPECT_EQ(module.LiveTags(), 5);
        module.ClearCalls();
        EXPECT_EQ(kelbo2_connectionClose(hConnection), KELBO2_STATUS_OK);
        EXPECT_EQ(module.LiveTags(), 0);
        // The tree goes in the same order, whoever gave its memory.
        EXPECT_EQ(module.CallsStartingWith("Release "),
                  (std::vector<std::string>{"Release Tag a1", "Release Tag a2", "Release Node A1", "Release Tag t1",
                                            "Release Tag t3", "Release Node A", "Release Tag b1", "Release Node B",
                                            "Release Node C", "Release Connection"}));
    }
}

bool Aligned(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t) == 0;
}

// Pieces of every size, from a node of one tag to one larger than a shared
// block, each aligned, writable to its last byte and apart from every other.
TEST(TagArena, PiecesAreAlignedWritableAndApart) {
    kelbo::TagArena arena;
    EXPECT_EQ(arena.Take(0), nullptr);
    // Odd sizes misalign whatever follows unless each piece is rounded up;
    // the large ones cross the first blocks and exceed a shared block.
    std::vector<std::size_t> sizes;
    for (int i = 0; i < 3000; ++i) sizes.push_back(static_cast<std::size_t>(1 + (i * 7919) % 5000));
    sizes.insert(sizes.begin() + 100, std::size_t{3} << 20);
    sizes.insert(sizes.begin() + 2000, std::size_t{64} << 10);
    struct Piece {
        unsigned char* p;
        std::size_t uBytes;
    };
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        auto* p = static_cast<unsigned char*>(arena.Take(sizes[i]));
        ASSERT_NE(p, nullptr) << "piece " << i;
        EXPECT_TRUE(Aligned(p)) << "piece " << i;
        std::memset(p, static_cast<int>(i & 0xFF), sizes[i]);
        pieces.push_back(Piece{p, sizes[i]});
    }
    // Every piece still holds its own bytes: none was written over by another.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        const unsigned char expected = static_cast<unsigned char>(i & 0xFF);
        EXPECT_EQ(piece.p[0], expected) << "piece " << i;
        EXPECT_EQ(piece.p[piece.uBytes - 1], expected) << "piece " << i;
    }
}

// A refused mapping is no lasting failure: the next piece maps again.
TEST(TagArena, RefusedMappingGivesNullAndTheNextPieceMaps) {
    if (!kCanRefuseMaps) GTEST_SKIP() << "the system's mappings cannot be refused here";
    kelbo::TagArena arena;
    g_iRefusedMaps = 0;
    g_bRefuseMaps = true;
    void* pRefused = arena.Take(100);
    g_bRefuseMaps = false;
    EXPECT_EQ(pRefused, nullptr);
    EXPECT_EQ(g_iRefusedMaps, 1);
    void* p = arena.Take(100);
    ASSERT_NE(p, nullptr);
    std::memset(p, 1, 100);
}

}  // namespace
