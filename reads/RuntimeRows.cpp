#include "reads/RuntimeRows.h"

#include <cstddef>
#include <memory>
#include <new>

#include "runtime/Array.h"
#include "runtime/Object.h"
#include "reads/RuntimeArray.h"
#include "values/CellBlock.h"

namespace kelbo {

namespace {

// Room for a row's array object and shared count together, which take about
// 64 bytes with the usual standard libraries; a larger one goes to the heap.
constexpr std::size_t kHeaderBytes = 96;

// Takes a row's array object and shared count from the block the row's
// slots are in; each piece keeps the block.
template <class T>
class HeaderAllocator {
public:
    using value_type = T;
    explicit HeaderAllocator(CellBlock* pBlock) noexcept : m_pBlock(pBlock) {}
    template <class U>
    HeaderAllocator(const HeaderAllocator<U>& other) noexcept : m_pBlock(other.Block()) {}

    T* allocate(std::size_t n) {
        static_assert(alignof(T) <= CellBlock::kAlignment, "headers are aligned as the block's pieces are");
        if (n <= kHeaderBytes / sizeof(T)) {
            if (void* p = m_pBlock->Take(n * sizeof(T))) return static_cast<T*>(p);
        }
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t) noexcept {
        if (m_pBlock->Holds(p)) {
            m_pBlock->Release();
        } else {
            ::operator delete(static_cast<void*>(p));
        }
    }
    CellBlock* Block() const noexcept { return m_pBlock; }
    template <class U>
    bool operator==(const HeaderAllocator<U>& other) const noexcept {
        return m_pBlock == other.Block();
    }
    template <class U>
    bool operator!=(const HeaderAllocator<U>& other) const noexcept {
        return m_pBlock != other.Block();
    }

private:
    CellBlock* m_pBlock;
};

}  // namespace

RuntimeRows::RuntimeRows(std::int32_t numRows, std::int32_t numTags)
    : m_hRows(MakeRuntimeArray<runtime::Ref<runtime::ObjectArray>>(numRows)) {
    const std::size_t uSlotBytes = CellBlock::PieceBytes(static_cast<std::size_t>(numTags) * sizeof(runtime::Object));
    const std::size_t uRowBytes = uSlotBytes + CellBlock::PieceBytes(kHeaderBytes);
    m_uRowsPerBlock = static_cast<std::size_t>(CellBlock::RowsPerBlock(uRowBytes));
    m_vecBlocks.reserve(static_cast<std::size_t>(numRows) / m_uRowsPerBlock + 1);
    runtime::Ref<runtime::ObjectArray>* phRows = m_hRows->begin();
    try {
        for (std::size_t uRow = 0; uRow < static_cast<std::size_t>(numRows); ++uRow) {
            // Every slot is written as it is made, so the pages come at once.
            if (uRow % m_uRowsPerBlock == 0) {
                const std::uint64_t uLeft = static_cast<std::uint64_t>(numRows) - uRow;
                m_vecBlocks.push_back(CellBlock::Make(CellBlock::RowBlockBytes(uLeft, uRowBytes)));
            }
            CellBlock* const pBlock = m_vecBlocks.back();
            // The array releases the block's piece for its slots when it goes;
            // the hold taken here for it is that piece's.
            void* const pSlots = pBlock->Take(uSlotBytes);
            if (pSlots == nullptr) throw std::bad_alloc();
            try {
                phRows[uRow] = std::allocate_shared<runtime::ObjectArray>(
                    HeaderAllocator<runtime::ObjectArray>(pBlock), numTags,
                    runtime::SlotStorage{pSlots, &CellBlock::ReleaseContext, pBlock});
            } catch (...) {
                // No array took the slots over.
                pBlock->Release();
                throw;
            }
        }
    } catch (...) {
        // The rows made so far go with the outer array; the holds go here.
        m_hRows.reset();
        for (CellBlock* pBlock : m_vecBlocks) pBlock->Release();
        throw;
    }
}

RuntimeRows::~RuntimeRows() {
    // The rows go before the holds on their blocks.
    m_hRows.reset();
    for (CellBlock* pBlock : m_vecBlocks) {
        if (pBlock != nullptr) pBlock->Release();
    }
}

void RuntimeRows::LetGo(std::uint64_t uRow, RowBlocks& rReuse) {
    m_hRows->begin()[uRow].reset();
    const std::uint64_t uNumRows = static_cast<std::uint64_t>(m_hRows->Length());
    if ((uRow + 1) % m_uRowsPerBlock != 0 && uRow + 1 != uNumRows) return;
    CellBlock*& rpBlock = m_vecBlocks[static_cast<std::size_t>(uRow / m_uRowsPerBlock)];
    CellBlock* const pBlock = rpBlock;
    rpBlock = nullptr;
    if (pBlock->TakeBack()) {
        rReuse.Offer(pBlock);
    } else {
        pBlock->Release();
    }
}

}  // namespace kelbo
