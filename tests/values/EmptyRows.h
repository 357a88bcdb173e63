// The rows of a matrix made as a historical read makes them: of length 0, to
// be filled once, laid out in blocks that they share.
#pragma once

#include <cstdint>

#include "values/Matrix.h"
#include "values/RowBlocks.h"

namespace kelbo {

inline void PutEmptyRows(Matrix& rMatrix, std::uint64_t uCellsPerRow) {
    RowBlocks blocks(rMatrix.GetNumRows(), uCellsPerRow);
    for (std::uint64_t uRow = 0; uRow < rMatrix.GetNumRows(); ++uRow) rMatrix.PutRow(uRow, blocks.Next());
}

}  // namespace kelbo
