/*
 * Exercises how a Matrix holds its rows and gives them away, where a row is a separately owned
 * Vector. The two-argument constructor fills the slots with rows of null cells; the one-argument
 * form leaves them empty until PutRow supplies a row of whatever length. GetRow lends a row that
 * stays in its slot, while ReleaseRow moves it out as a unique_ptr and leaves the slot empty. A
 * released row can become a C handle through ToHandle, and kelbo2_vectorFree then ends its life.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "interface/Handles.h"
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
