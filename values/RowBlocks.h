// Makes the empty row vectors of a read one after the other, each row laid out
// in a shared block as the word before its vector object, the object and its
// cells (see CellBlock), so that a read takes a few large pieces of memory
// instead of two heap blocks a row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "values/CellBlock.h"
#include "values/Vector.h"

namespace kelbo {

class RowBlocks {
public:
    // For uNumRows rows of uCellsPerRow cells each; throws std::bad_alloc
    // for rows that could not be laid out.
    RowBlocks(std::uint64_t uNumRows, std::uint64_t uCellsPerRow);
    RowBlocks(const RowBlocks&) = delete;
    RowBlocks& operator=(const RowBlocks&) = delete;
    ~RowBlocks();

    // The next row, of length 0, to get its cells once with Vector::Fill; a
    // row filled longer than planned takes its cells from the heap.  Throws
    // std::bad_alloc; at most uNumRows rows are planned for.
    std::unique_ptr<Vector> Next();

    // A block that the caller holds alone and has emptied with TakeBack, for
    // rows before a new block is mapped: memory that a read has just let go
    // of is already in place and needs no fresh pages.  Takes the hold over.
    void Offer(CellBlock* pBlock);

private:
    // Makes the block that the next rows go in current.
    void NextBlock();

    std::size_t m_uRowBytes;
    std::uint64_t m_uRowsLeft;
    CellBlock::Hold m_current;
    std::uint64_t m_uRowsInCurrent = 0;
    // Blocks offered and not used yet, each with the hold that came with it.
    std::vector<CellBlock*> m_vecOffered;
};

}  // namespace kelbo
