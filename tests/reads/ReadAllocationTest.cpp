// How many blocks a historical read takes from the heap, counted by a global
// allocator of this program's own.  A read's rows, their cells and the
// runtime rows handed to the access library share a few large blocks mapped
// from the system, so the count stays at a few dozen however many
// observations the read has: allocations a row made concurrent reads queue on
// the heap's and the system's locks, and the heap keeps what it was given.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "tests/reads/ReadsFixture.h"
#include "runtime/Array.h"
#include "runtime/Object.h"

namespace {

std::size_t g_uAllocations = 0;

void* Allocate(std::size_t uSize) {
    void* p = std::malloc(uSize == 0 ? 1 : uSize);
    if (p == nullptr) throw std::bad_alloc();
    ++g_uAllocations;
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

}  // namespace
}  // namespace readstest
