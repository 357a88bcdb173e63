#include "reads/RuntimeArray.h"

#include <new>

#include "values/CellBlock.h"

namespace kelbo {

namespace {

// From here a mapping of its own costs less than the pages the heap faults in.
constexpr std::size_t kMappedSlotBytes = std::size_t{256} << 10;

}  // namespace

runtime::SlotStorage MapSlots(std::size_t uBytes) {
    if (uBytes < kMappedSlotBytes) return {nullptr, nullptr, nullptr};
    CellBlock::Hold hold;
    hold.pBlock = CellBlock::Make(uBytes);
    // The piece is the array's hold on the block; the maker's goes with `hold`.
    void* const pSlots = hold.pBlock->Take(uBytes);
    if (pSlots == nullptr) throw std::bad_alloc();
    return {pSlots, &CellBlock::ReleaseContext, hold.pBlock};
}

}  // namespace kelbo
