#include "values/RowBlocks.h"

#include <new>

namespace kelbo {

RowBlocks::RowBlocks(std::uint64_t uNumRows, std::uint64_t uCellsPerRow) : m_uRowsLeft(uNumRows) {
    if (uCellsPerRow > static_cast<std::uint64_t>(-1) / sizeof(Item) / 2) throw std::bad_alloc();
    m_uRowBytes = CellBlock::PieceBytes(CellBlock::kAlignment + sizeof(Vector)) +
                  CellBlock::PieceBytes(static_cast<std::size_t>(uCellsPerRow) * sizeof(Item));
}

RowBlocks::~RowBlocks() {
    for (CellBlock* pBlock : m_vecOffered) pBlock->Release();
}

void RowBlocks::Offer(CellBlock* pBlock) {
    // An offer that cannot be kept leaves the block to go as it would have.
    if (pBlock->Room() < m_uRowBytes || m_uRowsLeft == 0) {
        pBlock->Release();
        return;
    }
    try {
        m_vecOffered.push_back(pBlock);
    } catch (...) {
        pBlock->Release();
    }
}

void RowBlocks::NextBlock() {
    CellBlock* pBlock = nullptr;
    if (!m_vecOffered.empty()) {
        pBlock = m_vecOffered.back();
        m_vecOffered.pop_back();
    } else {
        // Every cell is made as soon as its row is, so the pages come at once.
        const std::size_t uBytes = CellBlock::RowBlockBytes(m_uRowsLeft, m_uRowBytes);
        pBlock = CellBlock::Make(uBytes);
    }
    if (m_current.pBlock != nullptr) m_current.pBlock->Release();
    m_current.pBlock = pBlock;
    // Counted in rows, not in room: a row's cells are taken only when it is
    // filled, which may be after the next rows are made.
    m_uRowsInCurrent = pBlock->Room() / m_uRowBytes;
}

std::unique_ptr<Vector> RowBlocks::Next() {
    if (m_uRowsLeft == 0) throw std::bad_alloc();
    if (m_uRowsInCurrent == 0) NextBlock();
    std::unique_ptr<Vector> pRow(new (*m_current.pBlock) Vector(*m_current.pBlock));
    --m_uRowsInCurrent;
    --m_uRowsLeft;
    return pRow;
}

}  // namespace kelbo
