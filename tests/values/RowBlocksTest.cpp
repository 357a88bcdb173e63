#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "values/CellBlock.h"
#include "values/RowBlocks.h"

namespace kelbo {
namespace {

// A block is taken back only once every piece taken from it is given back;
// then rows are made in it before any new block, and it goes back to the
// system with its last row.
TEST(RowBlocksTest, RowsGoInAnOfferedBlockOnceItsPiecesAreBack) {
    CellBlock* const pBlock = CellBlock::Make(CellBlock::kFullBlock);
    void* const pPiece = pBlock->Take(1000);
    ASSERT_NE(pPiece, nullptr);
    EXPECT_FALSE(pBlock->TakeBack()) << "a piece is still out";
    pBlock->Release();  // the piece's hold
    ASSERT_TRUE(pBlock->TakeBack());
    EXPECT_EQ(pBlock->Room(), CellBlock::kFullBlock);

    std::vector<std::unique_ptr<Vector>> vecRows;
    {
        RowBlocks blocks(3, 10);
        blocks.Offer(pBlock);
        for (int i = 0; i < 3; ++i) {
            vecRows.push_back(blocks.Next());
            vecRows.back()->Fill(10, [&](CellAppender& rCells) { rCells.Float(static_cast<float>(i)); });
            EXPECT_TRUE(pBlock->Holds(vecRows.back().get())) << "row " << i;
        }
        EXPECT_THROW(blocks.Next(), std::bad_alloc) << "more rows than planned";
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(vecRows[static_cast<std::size_t>(i)]->GetFloat(0), nullptr);
        EXPECT_EQ(*vecRows[static_cast<std::size_t>(i)]->GetFloat(0), static_cast<float>(i));
    }
    // The rows hold the block; the last one to go frees it (checked by the
    // sanitizers' leak and use-after-free checks).
    vecRows.clear();
}

// A block too small for one row, or offered when no row is left to make, is
// let go at once instead of kept.
TEST(RowBlocksTest, AnOfferThatCannotBeUsedLetsTheBlockGo) {
    RowBlocks blocks(1, 100000);
    CellBlock* const pSmall = CellBlock::Make(1024);
    blocks.Offer(pSmall);
    std::unique_ptr<Vector> pRow = blocks.Next();
    pRow->Fill(100000, [](CellAppender& rCells) { rCells.Float(1.0f); });
    EXPECT_EQ(pRow->GetLength(), 100000u);
    blocks.Offer(CellBlock::Make(CellBlock::kFullBlock));
}

}  // namespace
}  // namespace kelbo
