#include "model/TagArena.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/Platform.h"

namespace kelbo {

namespace {

// The first shared block is a few pages; the largest spans whole huge pages,
// so that its pages come in a handful of faults.
constexpr std::size_t kFirstBlockBytes = std::size_t{64} << 10;
constexpr std::size_t kLargestBlockBytes = std::size_t{8} << 20;
// A request beyond this gets a mapping of its own rather than leaving most of
// a shared block unused.
constexpr std::size_t kLargestSharedRequest = kLargestBlockBytes / 4;
constexpr std::size_t kAlignment = alignof(std::max_align_t);

}  // namespace

TagArena::~TagArena() {
    while (m_pLastBlock != nullptr) {
        Block* const pBlock = m_pLastBlock;
        m_pLastBlock = pBlock->pPrevious;
        platform::UnmapMemory(pBlock, pBlock->uBytes);
    }
}

void* TagArena::Take(std::size_t uBytes) noexcept {
    // Nothing to place, or a size that the rounding below would overflow.
    if (uBytes == 0 || uBytes > SIZE_MAX - kAlignment - sizeof(Block)) return nullptr;
    const std::size_t uRounded = (uBytes + kAlignment - 1) / kAlignment * kAlignment;
    if (uRounded > kLargestSharedRequest) return MapBlock(uRounded);
    if (uRounded > m_uLeft) {
        if (m_uNextBlockBytes == 0) m_uNextBlockBytes = kFirstBlockBytes;
        // A block with room for the request, which the doubling reaches
        // before the largest block.
        std::size_t uBlock = m_uNextBlockBytes;
        while (uBlock - sizeof(Block) < uRounded) uBlock *= 2;
        void* pRoom = MapBlock(uBlock - sizeof(Block));
        if (pRoom == nullptr) return nullptr;
        m_uNextBlockBytes = std::min(uBlock * 2, kLargestBlockBytes);
        m_pNext = static_cast<unsigned char*>(pRoom);
        m_uLeft = uBlock - sizeof(Block);
    }
    void* p = m_pNext;
    m_pNext += uRounded;
    m_uLeft -= uRounded;
    return p;
}

// Every page is made at once: the tags fill the block as the tree is built,
// and one call costs far less than a fault per page.
void* TagArena::MapBlock(std::size_t uBytes) noexcept {
    const std::size_t uMapped = sizeof(Block) + uBytes;
    void* p = platform::MapMemory(uMapped);
    if (p == nullptr) return nullptr;
    m_pLastBlock = new (p) Block{m_pLastBlock, uMapped};
    return m_pLastBlock + 1;
}

}  // namespace kelbo
