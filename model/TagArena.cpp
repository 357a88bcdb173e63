#include "model/TagArena.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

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
    for (const Block& block : m_vecBlocks) platform::UnmapMemory(block.pMemory, block.uBytes);
}

void* TagArena::Take(std::size_t uBytes) noexcept {
    // Nothing to place, or a size that the rounding below would overflow.
    if (uBytes == 0 || uBytes > SIZE_MAX - kAlignment) return nullptr;
    const std::size_t uRounded = (uBytes + kAlignment - 1) / kAlignment * kAlignment;
    if (uRounded > kLargestSharedRequest) return MapBlock(uRounded);
    if (uRounded > m_uLeft) {
        if (m_uNextBlockBytes == 0) m_uNextBlockBytes = kFirstBlockBytes;
        // A block at least as large as the request, which the doubling
        // reaches before the largest block.
        std::size_t uBlock = m_uNextBlockBytes;
        while (uBlock < uRounded) uBlock *= 2;
        void* pBlock = MapBlock(uBlock);
        if (pBlock == nullptr) return nullptr;
        m_uNextBlockBytes = std::min(uBlock * 2, kLargestBlockBytes);
        m_pNext = static_cast<unsigned char*>(pBlock);
        m_uLeft = uBlock;
    }
    void* p = m_pNext;
    m_pNext += uRounded;
    m_uLeft -= uRounded;
    return p;
}

// Every page is made at once: the tags fill the block as the tree is built,
// and one call costs far less than a fault per page.
void* TagArena::MapBlock(std::size_t uBytes) noexcept {
    try {
        m_vecBlocks.reserve(m_vecBlocks.size() + 1);
    } catch (...) {
        return nullptr;
    }
    void* p = platform::MapMemory(uBytes, true);
    if (p != nullptr) m_vecBlocks.push_back(Block{p, uBytes});
    return p;
}

}  // namespace kelbo
