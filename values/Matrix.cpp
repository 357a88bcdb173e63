#include "values/Matrix.h"

#include <cstddef>
#include <new>
#include <utility>

namespace kelbo {

// The slot array is a member, so if making a row throws, its destructor runs
// and frees the rows already made before the exception leaves.
Matrix::Matrix(std::uint64_t uNumRows, std::uint64_t uNumColumns)
    : m_uNumRows(uNumRows),
      m_uNumColumns(uNumColumns),
      m_pRows(std::make_unique<std::unique_ptr<Vector>[]>(static_cast<std::size_t>(uNumRows))) {
    for (std::uint64_t uRow = 0; uRow < m_uNumRows; ++uRow) {
        m_pRows[uRow] = std::make_unique<Vector>(m_uNumColumns);
    }
}

Matrix::Matrix(std::uint64_t uNumRows, EmptyRows rows)
    : m_uNumRows(uNumRows),
      m_uNumColumns(rows.uCellsPerRow),
      m_pRows(std::make_unique<std::unique_ptr<Vector>[]>(static_cast<std::size_t>(uNumRows))) {
    if (rows.uCellsPerRow > static_cast<std::uint64_t>(-1) / sizeof(Item) / 2) throw std::bad_alloc();
    // Each row: the word before its vector object, the object, its cells.
    // The cells' pages come as the rows are filled, one after the other, so
    // that they can take the place of the runtime rows that go meanwhile.
    const std::size_t uRowBytes = CellBlock::PieceBytes(CellBlock::kAlignment + sizeof(Vector)) +
                                  CellBlock::PieceBytes(static_cast<std::size_t>(rows.uCellsPerRow) * sizeof(Item));
    const std::uint64_t uRowsPerBlock = uRowBytes >= CellBlock::kFullBlock ? 1 : CellBlock::kFullBlock / uRowBytes;
    CellBlock::Hold hold;
    for (std::uint64_t uRow = 0; uRow < m_uNumRows; ++uRow) {
        if (uRow % uRowsPerBlock == 0) {
            const std::uint64_t uLeft = m_uNumRows - uRow;
            // A full block takes all of its 4 MiB, with the slack of less
            // than a row at its end.
            const std::size_t uBytes =
                uLeft >= uRowsPerBlock && uRowsPerBlock > 1
                    ? CellBlock::kFullBlock
                    : static_cast<std::size_t>(uLeft < uRowsPerBlock ? uLeft : uRowsPerBlock) * uRowBytes;
            CellBlock* const pBlock = CellBlock::Make(uBytes, false);
            if (hold.pBlock != nullptr) hold.pBlock->Release();
            hold.pBlock = pBlock;
        }
        m_pRows[uRow].reset(new (*hold.pBlock) Vector(*hold.pBlock));
    }
}

Matrix::Matrix(std::uint64_t uNumRows)
    : m_uNumRows(uNumRows),
      m_uNumColumns(0),
      m_pRows(std::make_unique<std::unique_ptr<Vector>[]>(static_cast<std::size_t>(uNumRows))) {}

// Released slots are empty and hold nothing to free.
Matrix::~Matrix() = default;

std::unique_ptr<Vector> Matrix::ReleaseRow(std::uint64_t uRowIndex) noexcept { return std::move(m_pRows[uRowIndex]); }

void Matrix::PutRow(std::uint64_t uRowIndex, std::unique_ptr<Vector> pRow) noexcept {
    m_pRows[uRowIndex] = std::move(pRow);
}

}  // namespace kelbo
