// Makes the n-th allocation from now fail, for every n until the call under
// test no longer meets a failure, and checks that each failure is answered
// with KELBO2_STATUS_ERROR (or, for the Matrix class, a std::bad_alloc), that
// nothing is written, and that everything allocated on the way is freed.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tests/values/HandleHolders.h"
#include "interface/Handles.h"
#include "tests/values/EmptyRows.h"
#include "values/Matrix.h"

namespace {

// The replacement serves this whole program; under AddressSanitizer it takes
// the place of the sanitizer's operator new, while malloc and free stay
// checked.
//
// 0: no failure armed; otherwise the number of allocations left before the
// one that fails.
std::size_t g_uFailCountdown = 0;
bool g_bFailed = false;
long g_iLive = 0;

void* Allocate(std::size_t uSize) {
    if (g_uFailCountdown != 0 && --g_uFailCountdown == 0) {
        g_bFailed = true;
        throw std::bad_alloc();
    }
    void* p = std::malloc(uSize == 0 ? 1 : uSize);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    ++g_iLive;
    return p;
}

void Release(void* p) noexcept {
    if (p != nullptr) {
        --g_iLive;
        std::free(p);
    }
}

}  // namespace

void* operator new(std::size_t uSize) { return Allocate(uSize); }
void* operator new[](std::size_t uSize) { return Allocate(uSize); }
void* operator new(std::size_t uSize, const std::nothrow_t&) noexcept {
    try {
        return Allocate(uSize);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t uSize, const std::nothrow_t& tag) noexcept { return operator new(uSize, tag); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace kelbo::test {
namespace {

struct Outcome {
    kelbo2_status_enum eStatus;
    long iLiveChange;
    bool bFailed;
};

// Runs the call with the n-th allocation failing.
Outcome RunFailingAt(std::size_t uNth, const std::function<kelbo2_status_enum()>& call) {
    g_bFailed = false;
    const long iBefore = g_iLive;
    g_uFailCountdown = uNth;
    const kelbo2_status_enum eStatus = call();
    g_uFailCountdown = 0;
    return {eStatus, g_iLive - iBefore, g_bFailed};
}

// For n = 1, 2, ...: every call that met the failure answers ERROR, passes
// check() and allocated nothing that outlives it.  Ends at the first n that
// the call gets through; returns how many failures were tried.
std::size_t ExpectEveryFailureIsContained(const std::function<kelbo2_status_enum()>& call,
                                          const std::function<void()>& check) {
    for (std::size_t uNth = 1; uNth < 100; ++uNth) {
        const Outcome outcome = RunFailingAt(uNth, call);
        if (!outcome.bFailed) {
            EXPECT_EQ(outcome.eStatus, KELBO2_STATUS_OK) << "without a failure";
            return uNth - 1;
        }
        EXPECT_EQ(outcome.eStatus, KELBO2_STATUS_ERROR) << "allocation " << uNth;
        EXPECT_EQ(outcome.iLiveChange, 0) << "allocation " << uNth << " failed and something leaked";
        check();
    }
    ADD_FAILURE() << "the call never got through";
    return 0;
}

const char* const kLongText = "a text long enough that its bytes need an allocation of their own";

TEST(AllocationFailureTest, VectorCreate) {
    kelbo2_vector_struct* h = VectorMarker();
    const std::size_t uTried = ExpectEveryFailureIsContained([&] { return kelbo2_vectorCreate(4, &h); },
                                                             [&] { EXPECT_EQ(h, VectorMarker()); });
    EXPECT_GE(uTried, 2u) << "the vector object and its cells are two allocations";
    VectorHolder made(h);
}

TEST(AllocationFailureTest, VectorSetStringLeavesTheCellAsItWas) {
    VectorHolder vector = MakeVector(1);
    ASSERT_EQ(kelbo2_vectorSetFloat(vector.get(), 0, 6.5f), KELBO2_STATUS_OK);
    const std::size_t uTried = ExpectEveryFailureIsContained(
        [&] { return kelbo2_vectorSetString(vector.get(), 0, kLongText); },
        [&] {
            float fValue = 0.0f;
            EXPECT_EQ(kelbo2_vectorGetFloat(vector.get(), 0, &fValue), KELBO2_STATUS_OK);
            EXPECT_EQ(fValue, 6.5f);
        });
    EXPECT_EQ(uTried, 1u) << "the text must be copied exactly once";
    EXPECT_EQ(CellText(vector.get(), 0), kLongText);
}

TEST(AllocationFailureTest, VectorGetString) {
    VectorHolder vector = MakeVector(1);
    ASSERT_EQ(kelbo2_vectorSetString(vector.get(), 0, kLongText), KELBO2_STATUS_OK);
    kelbo2_string_struct* h = StringMarker();
    const std::size_t uTried = ExpectEveryFailureIsContained(
        [&] { return kelbo2_vectorGetString(vector.get(), 0, &h); }, [&] { EXPECT_EQ(h, StringMarker()); });
    EXPECT_EQ(uTried, 2u) << "the string object and its bytes";
    StringHolder made(h);
    EXPECT_EQ(CopyOut(made.get()), kLongText);
}

TEST(AllocationFailureTest, StringCreate) {
    kelbo2_string_struct* h = StringMarker();
    const std::size_t uTried = ExpectEveryFailureIsContained([&] { return kelbo2_stringCreate(kLongText, &h); },
                                                             [&] { EXPECT_EQ(h, StringMarker()); });
    EXPECT_EQ(uTried, 2u);
    StringHolder made(h);
    EXPECT_EQ(CopyOut(made.get()), kLongText);
}

// 2^32 - 1 cells need far more memory than the machine has: the answer must
// be ERROR, not a crash or an exception through the C interface.  This lives
// here because the allocator above turns malloc's refusal into bad_alloc,
// which AddressSanitizer's own operator new would not do.
TEST(AllocationFailureTest, VectorCreateBeyondMemory) {
    kelbo2_vector_struct* h = VectorMarker();
    const long iBefore = g_iLive;
    EXPECT_EQ(kelbo2_vectorCreate(0xFFFFFFFFu, &h), KELBO2_STATUS_ERROR);
    EXPECT_EQ(h, VectorMarker());
    EXPECT_EQ(g_iLive, iBefore);
}

// A matrix whose construction fails part-way frees the rows it made and its
// slot array before the exception reaches the caller.
TEST(AllocationFailureTest, MatrixConstructionFreesWhatItMade) {
    auto construct = [] {
        try {
            Matrix matrix(3, 2);
            return matrix.GetNumRows() == 3 ? KELBO2_STATUS_OK : KELBO2_STATUS_INVALID_ARGUMENT;
        } catch (const std::bad_alloc&) {
            return KELBO2_STATUS_ERROR;
        }
    };
    const std::size_t uTried = ExpectEveryFailureIsContained(construct, [] {});
    EXPECT_EQ(uTried, 7u) << "the slot array, then per row the vector and its cells";
}

// The same for rows that share a block, and for the rows' cells taken from
// it: a failure leaves nothing behind, and a small read takes the slot array
// and one block, not two blocks a row.
TEST(AllocationFailureTest, EmptyRowsMatrixFreesWhatItMade) {
    auto construct = [] {
        try {
            Matrix matrix(3);
            PutEmptyRows(matrix, 2);
            for (std::uint64_t uRow = 0; uRow < 3; ++uRow) {
                matrix.GetRow(uRow).Fill(2, [](CellAppender& rCells) { rCells.Float(1.0f); });
            }
            return *matrix.GetRow(2).GetFloat(0) == 1.0f ? KELBO2_STATUS_OK : KELBO2_STATUS_INVALID_ARGUMENT;
        } catch (const std::bad_alloc&) {
            return KELBO2_STATUS_ERROR;
        }
    };
    const std::size_t uTried = ExpectEveryFailureIsContained(construct, [] {});
    EXPECT_EQ(uTried, 2u) << "the slot array and the rows' block";
}

// The cells of rows that share a block are freed without being destroyed one
// by one as long as none of them holds a text, so every way a text gets into
// such a row must be noticed, or its bytes outlive the rows.  Rows are freed
// in another order than they were made, the row with the text neither first
// nor last.
TEST(AllocationFailureTest, TextsInRowsOfASharedBlockAreFreedWithTheRows) {
    enum class Way { None, Appended, Copied, Moved, Exported };
    for (const Way eWay : {Way::None, Way::Appended, Way::Copied, Way::Moved, Way::Exported}) {
        const long iBefore = g_iLive;
        {
            std::vector<std::unique_ptr<Vector>> vecRows;
            {
                Matrix matrix(3);
                PutEmptyRows(matrix, 2);
                for (std::uint64_t uRow = 0; uRow < 3; ++uRow) {
                    matrix.GetRow(uRow).Fill(2, [&](CellAppender& rCells) {
                        rCells.Float(1.0f);
                        if (eWay == Way::Appended && uRow == 1) rCells.String(BasicString(kLongText));
                    });
                    vecRows.push_back(matrix.ReleaseRow(uRow));
                }
            }
            Vector& rRow = *vecRows[1];
            const BasicString strText(kLongText);
            if (eWay == Way::Copied) rRow.SetString(1, strText);
            if (eWay == Way::Moved) rRow.SetString(1, BasicString(kLongText));
            if (eWay == Way::Exported) {
                ASSERT_EQ(kelbo2_vectorSetString(ToHandle(&rRow), 1, kLongText), KELBO2_STATUS_OK);
            }
            if (eWay == Way::None) {
                EXPECT_EQ(rRow.GetString(1), nullptr);
            } else {
                ASSERT_NE(rRow.GetString(1), nullptr) << static_cast<int>(eWay);
                EXPECT_EQ(*rRow.GetString(1), kLongText);
            }
            vecRows[2].reset();
            vecRows[1].reset();
        }
        EXPECT_EQ(g_iLive, iBefore) << "way " << static_cast<int>(eWay) << ": something outlived the rows";
    }
}

}  // namespace
}  // namespace kelbo::test
