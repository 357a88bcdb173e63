#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "interface/Handles.h"
#include "tests/values/EmptyRows.h"
#include "values/Matrix.h"

namespace kelbo {
namespace {

TEST(MatrixTest, ZeroColumnsGivesDistinctRowsOfLengthZero) {
    Matrix matrix(3, 0);
    ASSERT_EQ(matrix.GetNumRows(), 3u);
    // Lengths alone cannot tell three rows from one shared empty row, so addresses are collected:
    // sharing would leave one entry in the set instead of three.
    std::set<const Vector*> rows;
    for (std::uint64_t uRow = 0; uRow < 3; ++uRow) {
        EXPECT_EQ(matrix.GetRow(uRow).GetLength(), 0u);
        rows.insert(&matrix.GetRow(uRow));
    }
    EXPECT_EQ(rows.size(), 3u);
}

TEST(MatrixTest, RowsAreSeparateVectorsOfNullCells) {
    Matrix matrix(3, 4);
    for (std::uint64_t uRow = 0; uRow < 3; ++uRow) {
        ASSERT_EQ(matrix.GetRow(uRow).GetLength(), 4u);
        for (std::uint64_t uColumn = 0; uColumn < 4; ++uColumn) {
            EXPECT_EQ(matrix.GetRow(uRow).GetType(uColumn), KELBO2_VALUE_NULL) << uRow << "," << uColumn;
        }
    }
    // Only row 1 is written. If rows shared cells, column 2 of rows 0 and 2 would turn into a
    // float as well.
    matrix.GetRow(1).SetFloat(2, 9.5f);
    EXPECT_EQ(*matrix.GetRow(1).GetFloat(2), 9.5f);
    EXPECT_EQ(matrix.GetRow(0).GetType(2), KELBO2_VALUE_NULL);
    EXPECT_EQ(matrix.GetRow(2).GetType(2), KELBO2_VALUE_NULL);
}

// The released row must outlive the matrix, and the rows left in it must go
// with it (the sanitizer build reports a leak or a use after free).
TEST(MatrixTest, ReleasedRowSurvivesTheMatrixAndTheOthersAreFreedWithIt) {
    std::unique_ptr<Vector> pRow;
    const Vector* pExpected = nullptr;
    {
        Matrix matrix(3, 2);
        matrix.GetRow(0).SetString(0, std::string("first"));
        matrix.GetRow(1).SetString(1, std::string("kept beyond the matrix's life"));
        matrix.GetRow(2).SetFloat(0, 1.0f);
        // The address is taken while the row is still in its slot, since the release that follows
        // empties it.
        pExpected = &matrix.GetRow(1);
        pRow = matrix.ReleaseRow(1);
        EXPECT_EQ(pRow.get(), pExpected) << "the row was copied, not handed over";
        EXPECT_EQ(matrix.ReleaseRow(1), nullptr) << "a released slot must be empty";
    }
    ASSERT_NE(pRow, nullptr);
    ASSERT_EQ(pRow->GetLength(), 2u);
    EXPECT_EQ(pRow->GetType(0), KELBO2_VALUE_NULL);
    ASSERT_NE(pRow->GetString(1), nullptr);
    EXPECT_EQ(*pRow->GetString(1), "kept beyond the matrix's life");
}

TEST(MatrixTest, EveryReleasedRowBecomesAVectorHandleTheHostFrees) {
    Matrix matrix(2, 3);
    matrix.GetRow(0).SetFloat(2, 4.0f);
    kelbo2_vector_struct* phRows[2] = {};
    for (std::uint64_t uRow = 0; uRow < 2; ++uRow) {
        // The first release takes the row out of the matrix, the second out of the unique_ptr, so
        // the handle is then the sole owner.
        phRows[uRow] = ToHandle(matrix.ReleaseRow(uRow).release());
    }
    unsigned int uLength = 0;
    ASSERT_EQ(kelbo2_vectorGetLength(phRows[0], &uLength), KELBO2_STATUS_OK);
    EXPECT_EQ(uLength, 3u);
    float fValue = 0.0f;
    ASSERT_EQ(kelbo2_vectorGetFloat(phRows[0], 2, &fValue), KELBO2_STATUS_OK);
    EXPECT_EQ(fValue, 4.0f);
    for (kelbo2_vector_struct* hRow : phRows) {
        EXPECT_EQ(kelbo2_vectorFree(hRow), KELBO2_STATUS_OK);
    }
}

TEST(MatrixTest, SlotsOnlyMatrixTakesRowsOfDifferentLengths) {
    Matrix matrix(3);
    ASSERT_EQ(matrix.GetNumRows(), 3u);
    EXPECT_EQ(matrix.ReleaseRow(0), nullptr) << "slots start empty";
    matrix.PutRow(0, std::make_unique<Vector>(1));
    matrix.PutRow(1, std::make_unique<Vector>(4));
    matrix.PutRow(2, std::make_unique<Vector>(0));
    EXPECT_EQ(matrix.GetRow(0).GetLength(), 1u);
    EXPECT_EQ(matrix.GetRow(1).GetLength(), 4u);
    EXPECT_EQ(matrix.GetRow(2).GetLength(), 0u);
    // Replacing a row frees the one it replaces.
    matrix.PutRow(1, std::make_unique<Vector>(2));
    EXPECT_EQ(matrix.GetRow(1).GetLength(), 2u);
    std::unique_ptr<Vector> pRow = matrix.ReleaseRow(1);
    ASSERT_NE(pRow, nullptr);
    EXPECT_EQ(pRow->GetLength(), 2u);
}

}  // namespace
}  // namespace kelbo

namespace kelbo {
namespace {

// The address space this process has mapped, from Linux's statm; 0 elsewhere.
std::uint64_t MappedBytes() {
#ifdef __linux__
    std::FILE* pFile = std::fopen("/proc/self/statm", "r");
    if (pFile == nullptr) return 0;
    unsigned long long uPages = 0;
    const int iRead = std::fscanf(pFile, "%llu", &uPages);
    std::fclose(pFile);
    return iRead == 1 ? uPages * 4096u : 0;
#else
    return 0;
#endif
}

// Rows that share blocks: filled in place, freed one by one in any order and
// on either side of the matrix's end; a row filled longer than planned still
// holds its cells.  Sizes: rows that share one small heap block, rows that
// share several mapped blocks, rows larger than a block each.
TEST(MatrixTest, EmptyRowsShareBlocksAndEveryRowIsFreedOnItsOwn) {
    struct Shape {
        std::uint64_t uRows;
        std::uint64_t uCells;
    };
    for (const Shape shape : {Shape{3, 2}, Shape{1000, 200}, Shape{3, 100000}}) {
        std::vector<std::pair<std::uint64_t, std::unique_ptr<Vector>>> vecKept;
        {
            Matrix matrix(shape.uRows);
            PutEmptyRows(matrix, shape.uCells);
            for (std::uint64_t uRow = 0; uRow < shape.uRows; ++uRow) {
                const std::uint64_t uLength = uRow == 1 ? shape.uCells + 5 : shape.uCells;
                matrix.GetRow(uRow).Fill(uLength, [&](CellAppender& rCells) {
                    rCells.Float(static_cast<float>(uRow));
                    rCells.String(BasicString("row " + std::to_string(uRow) + " with a text past the inline buffer"));
                });
            }
            // Row 1 and every other row outlive the matrix.
            for (std::uint64_t uRow = 0; uRow < shape.uRows; ++uRow) {
                if (uRow % 2 == 0 || uRow == 1) vecKept.emplace_back(uRow, matrix.ReleaseRow(uRow));
            }
        }
        for (std::size_t i = vecKept.size(); i-- > 0;) {
            const std::uint64_t uRow = vecKept[i].first;
            const Vector& rRow = *vecKept[i].second;
            ASSERT_EQ(rRow.GetLength(), uRow == 1 ? shape.uCells + 5 : shape.uCells) << shape.uRows;
            ASSERT_NE(rRow.GetFloat(0), nullptr);
            EXPECT_EQ(*rRow.GetFloat(0), static_cast<float>(uRow));
            ASSERT_NE(rRow.GetString(1), nullptr);
            EXPECT_EQ(*rRow.GetString(1), "row " + std::to_string(uRow) + " with a text past the inline buffer");
            if (rRow.GetLength() > 2) {
                EXPECT_EQ(rRow.GetType(rRow.GetLength() - 1), KELBO2_VALUE_NULL);
            }
            vecKept[i].second.reset();
        }
    }
}

// Freeing every row of a large read hands its blocks back to the system, also
// when the host frees them in another order than they were made.
TEST(MatrixTest, EmptyRowsGiveTheirMemoryBackWhenTheLastRowIsFreed) {
    if (MappedBytes() == 0) GTEST_SKIP() << "no statm here";
    const std::uint64_t uRows = 2000;
    const std::uint64_t uCells = 500;
    const std::uint64_t uBefore = MappedBytes();
    std::vector<kelbo2_vector_struct*> vecHandles;
    {
        Matrix matrix(uRows);
        PutEmptyRows(matrix, uCells);
        for (std::uint64_t uRow = 0; uRow < uRows; ++uRow) {
            matrix.GetRow(uRow).Fill(uCells, [](CellAppender& rCells) { rCells.Float(1.0f); });
            vecHandles.push_back(ToHandle(matrix.ReleaseRow(uRow).release()));
        }
    }
    EXPECT_GE(MappedBytes(), uBefore + uRows * uCells * sizeof(Item)) << "the cells were not mapped";
    for (std::size_t i = 0; i < vecHandles.size(); i += 2) ASSERT_EQ(kelbo2_vectorFree(vecHandles[i]), KELBO2_STATUS_OK);
    for (std::size_t i = 1; i < vecHandles.size(); i += 2) ASSERT_EQ(kelbo2_vectorFree(vecHandles[i]), KELBO2_STATUS_OK);
    EXPECT_LE(MappedBytes(), uBefore + (std::uint64_t{1} << 20)) << "blocks stayed mapped after their last row";
}

}  // namespace
}  // namespace kelbo
