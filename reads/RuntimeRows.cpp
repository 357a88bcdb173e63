#include "reads/RuntimeRows.h"

#include <cstddef>
#include <memory>
#include <new>

#include "runtime/Array.h"
#include "runtime/Object.h"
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

void ReleaseBlock(void* pContext) noexcept { static_cast<CellBlock*>(pContext)->Release(); }

// From here a mapping of its own costs less than the pages the heap faults in.
constexpr std::size_t kMappedSlotBytes = std::size_t{256} << 10;

}  // namespace

runtime::SlotStorage MapSlots(std::size_t uBytes) {
    if (uBytes < kMappedSlotBytes) return {nullptr, nullptr, nullptr};
    CellBlock::Hold hold;
    hold.pBlock = CellBlock::Make(uBytes, true);
    // The piece is the array's hold on the block; the maker's goes with `hold`.
    void* const pSlots = hold.pBlock->Take(uBytes);
    if (pSlots == nullptr) throw std::bad_alloc();
    return {pSlots, &ReleaseBlock, hold.pBlock};
}

runtime::Ref<orvid::ObjectArrayArray> MakeRuntimeRows(std::int32_t numRows, std::int32_t numTags) {
    auto hRows = runtime::NewArray<runtime::Ref<runtime::ObjectArray>>(numRows);
    const std::size_t uSlotBytes = CellBlock::PieceBytes(static_cast<std::size_t>(numTags) * sizeof(runtime::Object));
    const std::size_t uRowBytes = uSlotBytes + CellBlock::PieceBytes(kHeaderBytes);
    const std::size_t uRowsPerBlock = uRowBytes >= CellBlock::kFullBlock ? 1 : CellBlock::kFullBlock / uRowBytes;
    CellBlock::Hold hold;
    runtime::Ref<runtime::ObjectArray>* phRows = hRows->begin();
    for (std::size_t uRow = 0; uRow < static_cast<std::size_t>(numRows); ++uRow) {
        // Every slot is written as it is made, so the pages come at once.
        if (uRow % uRowsPerBlock == 0) {
            const std::size_t uLeft = static_cast<std::size_t>(numRows) - uRow;
            const std::size_t uBytes = uLeft >= uRowsPerBlock && uRowsPerBlock > 1
                                           ? CellBlock::kFullBlock
                                           : (uLeft < uRowsPerBlock ? uLeft : uRowsPerBlock) * uRowBytes;
            CellBlock* const pBlock = CellBlock::Make(uBytes, true);
            if (hold.pBlock != nullptr) hold.pBlock->Release();
            hold.pBlock = pBlock;
        }
        // The array releases the block's piece for its slots when it goes;
        // the hold taken here for it is that piece's.
        void* const pSlots = hold.pBlock->Take(uSlotBytes);
        if (pSlots == nullptr) throw std::bad_alloc();
        try {
            phRows[uRow] =
                std::allocate_shared<runtime::ObjectArray>(HeaderAllocator<runtime::ObjectArray>(hold.pBlock), numTags,
                                                           runtime::SlotStorage{pSlots, &ReleaseBlock, hold.pBlock});
        } catch (...) {
            // No array took the slots over.
            hold.pBlock->Release();
            throw;
        }
    }
    return hRows;
}

}  // namespace kelbo
