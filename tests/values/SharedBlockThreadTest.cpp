// The rows of one read share blocks, and a host frees its rows on whatever
// threads it likes: the block's count of users must hold when rows in it go
// at once (ThreadSanitizer reports a race, AddressSanitizer a block freed
// twice or read after it went).  Some rows take a text on their thread just
// before they go, which the block notes for the rows freed after
// (LeakSanitizer reports a text left behind).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "interface/Handles.h"
#include "tests/values/EmptyRows.h"
#include "values/Matrix.h"

namespace kelbo {
namespace {

TEST(SharedBlockThreadTest, RowsOfOneBlockFreedOnManyThreadsAtOnce) {
    constexpr std::uint64_t kRows = 4000;
    constexpr std::uint64_t kCells = 100;
    constexpr unsigned kThreads = 8;
    for (int iRound = 0; iRound < 3; ++iRound) {
        std::vector<kelbo2_vector_struct*> vecHandles;
        {
            Matrix matrix(kRows);
            PutEmptyRows(matrix, kCells);
            for (std::uint64_t uRow = 0; uRow < kRows; ++uRow) {
                matrix.GetRow(uRow).Fill(kCells, [&](CellAppender& rCells) { rCells.Float(static_cast<float>(uRow)); });
                vecHandles.push_back(ToHandle(matrix.ReleaseRow(uRow).release()));
            }
        }
        std::atomic<unsigned> uStarted{0};
        std::atomic<std::uint64_t> uWrong{0};
        std::vector<std::thread> vecThreads;
        for (unsigned t = 0; t < kThreads; ++t) {
            vecThreads.emplace_back([&, t] {
                ++uStarted;
                while (uStarted.load() < kThreads) std::this_thread::yield();
                // Interleaved, so that every block loses rows on every thread.
                for (std::size_t i = t; i < vecHandles.size(); i += kThreads) {
                    float fValue = -1.0f;
                    if (kelbo2_vectorGetFloat(vecHandles[i], 0, &fValue) != KELBO2_STATUS_OK ||
                        fValue != static_cast<float>(i)) {
                        ++uWrong;
                    }
                    if (i % 5 == 0 &&
                        kelbo2_vectorSetString(vecHandles[i], 1, "a text too long for the inline buffer of a string") !=
                            KELBO2_STATUS_OK) {
                        ++uWrong;
                    }
                    if (kelbo2_vectorFree(vecHandles[i]) != KELBO2_STATUS_OK) ++uWrong;
                }
            });
        }
        for (std::thread& rThread : vecThreads) rThread.join();
        EXPECT_EQ(uWrong.load(), 0u) << "round " << iRound;
    }
}

}  // namespace
}  // namespace kelbo
