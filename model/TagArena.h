// The memory of a connection's tags: large blocks mapped straight from the
// system, handed out a node's worth at a time and all given back when the
// connection goes.  A million tags cost a few dozen mappings whose pages are
// made in one call each, instead of a fault per page on heap memory that the
// heap hands back to the system after every close.
#pragma once

#include <cstddef>

namespace kelbo {

class TagArena {
public:
    TagArena() noexcept = default;
    TagArena(const TagArena&) = delete;
    TagArena& operator=(const TagArena&) = delete;
    // Unmaps every block: whatever lived in them must be destroyed already.
    ~TagArena();

    // Room for `uBytes`, aligned for any object, or null when no mapping can
    // be had; never throws.  The memory stays until the arena is destroyed.
    void* Take(std::size_t uBytes) noexcept;

private:
    // Each mapping begins with its own record and links to the one mapped
    // before it: the arena asks nothing of the heap, so it changes neither
    // where the heap puts the tree's other objects nor what the heap keeps.
    struct alignas(std::max_align_t) Block {
        Block* pPrevious;
        std::size_t uBytes;  // the whole mapping, record included
    };
    // A mapping with room for `uBytes` after its record, or null.
    void* MapBlock(std::size_t uBytes) noexcept;

    Block* m_pLastBlock = nullptr;
    // The free rest of the block that small requests are cut from.
    unsigned char* m_pNext = nullptr;
    std::size_t m_uLeft = 0;
    // The size of the next shared block: small for a small tree, doubling up
    // to the largest, so that the last block's unused rest stays small
    // beside what the tree uses.
    std::size_t m_uNextBlockBytes = 0;
};

}  // namespace kelbo
