// How many blocks a historical read takes from the heap, counted by a global
// allocator of this program's own.  A read's rows, their cells and the
// runtime rows handed to the access library share a few large blocks mapped
// from the system, so the count stays at a few dozen however many
// observations the read has: allocations a row made concurrent reads queue on
// the heap's and the system's locks, and the heap keeps what it was given.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "tests/reads/ReadsFixture.h"
#include "runtime/Array.h"
#include "runtime/Object.h"

namespace {

std::size_t g_uAllocations = 0;
// Heap blocks of at least g_uWatchedBytes and less than 64 bytes more, the
// room of one runtime array's slots with the heap's header for them.
std::size_t g_uWatchedBytes = 0;
std::size_t g_uWatched = 0;

void* Allocate(std::size_t uSize) {
    void* p = std::malloc(uSize == 0 ? 1 : uSize);
    if (p == nullptr) throw std::bad_alloc();
    ++g_uAllocations;
    if (g_uWatchedBytes != 0 && uSize >= g_uWatchedBytes && uSize < g_uWatchedBytes + 64) ++g_uWatched;
    return p;
}

}  // namespace

void* operator new(std::size_t uSize) { return Allocate(uSize); }
void* operator new[](std::size_t uSize) { return Allocate(uSize); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The forms that do not throw (the tree's blocks of tag slots use them) must
// come here too, or their blocks would reach the replaced delete from another
// allocator.
void* operator new(std::size_t uSize, const std::nothrow_t&) noexcept {
    void* p = std::malloc(uSize == 0 ? 1 : uSize);
    if (p != nullptr) ++g_uAllocations;
    return p;
}
void* operator new[](std::size_t uSize, const std::nothrow_t& tag) noexcept { return operator new(uSize, tag); }

namespace readstest {
namespace {

TEST_F(ReadsTest, HistoricalReadTakesAFewHeapBlocksWhateverItsLength) {
    Script().readHistorical = [](const auto&, const auto& hRows, auto, auto) {
        for (const runtime::Ref<runtime::ObjectArray>& hRow : *hRows) {
            for (runtime::Object& slot : *hRow) slot = runtime::Object::BoxDouble(2.5);
        }
    };
    kelbo2_tag_struct* const tags[] = {m_hT1, m_hT2, m_hT3};
    for (const unsigned int uObservations : {1000u, 20000u}) {
        std::vector<kelbo2_vector_struct*> vecOut(uObservations, kMarker);
        const std::size_t uBefore = g_uAllocations;
        ASSERT_EQ(kelbo2_connectionReadHistoricalDataEx(m_hConnection, tags, 3, 1000, 60, uObservations, vecOut.data()),
                  KELBO2_STATUS_OK);
        const std::size_t uTaken = g_uAllocations - uBefore;
        EXPECT_LE(uTaken, 64u) << uObservations << " observations";
        for (kelbo2_vector_struct* hVector : vecOut) {
            float fValue = 0.0f;
            EXPECT_EQ(kelbo2_vectorGetFloat(hVector, 2, &fValue), KELBO2_STATUS_OK);
            EXPECT_EQ(fValue, 2.5f);
            EXPECT_EQ(kelbo2_vectorFree(hVector), KELBO2_STATUS_OK);
        }
    }
}

// The tag and value arrays of a read of many tags are megabytes each; they
// are mapped, so that the heap neither faults their pages in on every read
// nor keeps them after it.
TEST_F(ReadsTest, CurrentReadOfManyTagsKeepsItsRuntimeArraysOffTheHeap) {
    std::size_t uSeenTags = 0;
    Script().readCurrent = [&uSeenTags](const auto& hTags, const auto& hValues) {
        uSeenTags = static_cast<std::size_t>(hTags->Length());
        for (std::int32_t i = 0; i < hValues->Length(); ++i) {
            (*hValues)[i] = runtime::Object::BoxDouble(static_cast<double>(i % 1000));
        }
    };
    constexpr unsigned int kTags = 60000;
    static_assert(sizeof(runtime::Object) == sizeof(runtime::Ref<orvid::ITag>), "both arrays are watched");
    std::vector<kelbo2_tag_struct*> tags(kTags);
    for (unsigned int i = 0; i < kTags; ++i) tags[i] = i % 2 == 0 ? m_hT1 : m_hT2;
    kelbo2_vector_struct* hVector = kMarker;
    g_uWatched = 0;
    g_uWatchedBytes = kTags * sizeof(runtime::Object);
    const kelbo2_status_enum eStatus = kelbo2_connectionReadCurrentData(m_hConnection, tags.data(), kTags, &hVector);
    g_uWatchedBytes = 0;
    ASSERT_EQ(eStatus, KELBO2_STATUS_OK);
    EXPECT_EQ(uSeenTags, kTags);
    EXPECT_EQ(g_uWatched, 0u) << "heap blocks the size of a runtime array of the read";
    for (const unsigned int uIndex : {0u, 999u, 1000u, kTags - 1}) {
        float fValue = -1.0f;
        EXPECT_EQ(kelbo2_vectorGetFloat(hVector, uIndex, &fValue), KELBO2_STATUS_OK);
        EXPECT_EQ(fValue, static_cast<float>(uIndex % 1000)) << uIndex;
    }
    EXPECT_EQ(kelbo2_vectorFree(hVector), KELBO2_STATUS_OK);
}

}  // namespace
}  // namespace readstest
