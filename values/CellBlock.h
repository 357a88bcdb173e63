// A block of memory that the rows of one read share: their vector objects and
// their cells, laid out one after the other.  Every row is still freed on its
// own; the block goes back to the system when the last thing placed in it is
// freed.  Large blocks are mapped from the system directly, so that their
// memory leaves the process at the free whatever the heap's thresholds would
// keep, and a read takes a few large pieces instead of two per row.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kelbo {

class CellBlock {
public:
    // Alignment of every piece taken from a block.
    static constexpr std::size_t kAlignment = 16;
    // The room of a block that takes exactly 4 MiB: two whole huge pages
    // where the system has them.  Rows of a large read are laid out in
    // blocks of this size, so that a read makes few mappings (each takes the
    // process's memory-map lock for writing), and a host that keeps some rows
    // of a read and frees the others pins little.
    static constexpr std::size_t kFullBlock = (std::size_t{4} << 20) - 64;

    // A block with room for uBytes of pieces (each rounded up to kAlignment),
    // with one user: the caller, who lets go with Release once the pieces are
    // taken.  The pages of a mapped block are put in place at once: every
    // piece is written as soon as it is taken.  Throws std::bad_alloc.
    static CellBlock* Make(std::size_t uBytes);
    CellBlock(const CellBlock&) = delete;
    CellBlock& operator=(const CellBlock&) = delete;

    // The bytes a piece of uBytes takes in a block.
    static constexpr std::size_t PieceBytes(std::size_t uBytes) noexcept {
        return (uBytes + kAlignment - 1) & ~(kAlignment - 1);
    }

    // For rows of uRowBytes laid out one after the other: how many a full
    // block holds (at least one), and the room of the block for the next of
    // uRowsLeft rows, which takes all of its 4 MiB with the slack of less
    // than a row at its end, or, for the last rows, only what they need.
    static constexpr std::uint64_t RowsPerBlock(std::size_t uRowBytes) noexcept {
        return uRowBytes >= kFullBlock ? 1 : kFullBlock / uRowBytes;
    }
    static constexpr std::size_t RowBlockBytes(std::uint64_t uRowsLeft, std::size_t uRowBytes) noexcept {
        const std::uint64_t uPerBlock = RowsPerBlock(uRowBytes);
        return uRowsLeft >= uPerBlock && uPerBlock > 1
                   ? kFullBlock
                   : static_cast<std::size_t>(uRowsLeft < uPerBlock ? uRowsLeft : uPerBlock) * uRowBytes;
    }

    // The next uBytes of the block, which then has one more user; null when
    // they do not fit.  Pieces are taken by the one thread that makes the
    // rows; they are given back from any thread.
    void* Take(std::size_t uBytes) noexcept;
    // Whether p lies in this block's pieces.
    bool Holds(const void* p) const noexcept;
    // The bytes that pieces can still take.
    std::size_t Room() const noexcept { return static_cast<std::size_t>(m_pEnd - m_pNext); }
    // When the caller's hold is the block's only user, so that every piece
    // taken from it has been given back, empties the block for new pieces
    // and answers true; the hold stays the caller's.  Nobody else can then
    // reach the block: pieces are taken only by the holder that makes them.
    bool TakeBack() noexcept;
    // One user less; the last one frees the block.
    void Release() noexcept;
    // Release for a block given as an untyped context, as memory handed to
    // the runtime is let go.
    static void ReleaseContext(void* pBlock) noexcept { static_cast<CellBlock*>(pBlock)->Release(); }

    // The maker's hold on the block its rows are being placed in, let go
    // also when making a row throws.
    struct Hold {
        CellBlock* pBlock = nullptr;
        Hold() = default;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() {
            if (pBlock != nullptr) pBlock->Release();
        }
    };

    // Whether a cell placed in the block, or in the heap memory of a vector
    // made in it, has ever been given a text: until then the block's cells
    // own no memory and are freed without being destroyed one by one (see
    // CellAllocator::destroy).  Any thread may note it; the vector that took
    // the text is freed after that, as every vector is freed after its last
    // use.
    bool HoldsTexts() const noexcept { return m_bTexts.load(std::memory_order_relaxed); }
    void NoteTexts() noexcept {
        if (!m_bTexts.load(std::memory_order_relaxed)) m_bTexts.store(true, std::memory_order_relaxed);
    }

    // Cells of a vector that has no block of its own to take them from: the
    // heap's below kLargeBytes, a mapping of their own from there on, which
    // goes back to the system at the free whatever the heap's thresholds
    // would keep.  Free with the size they were asked for.
    static constexpr std::size_t kLargeBytes = std::size_t{1} << 20;
    static void* AllocateLoose(std::size_t uBytes);
    static void FreeLoose(void* p, std::size_t uBytes) noexcept;

private:
    CellBlock(char* pFirst, char* pEnd, std::size_t uMappedBytes) noexcept;

    std::atomic<std::size_t> m_uUsers{1};
    std::atomic<bool> m_bTexts{false};
    char* m_pNext;
    char* const m_pFirst;
    char* const m_pEnd;
    // The size of the block's mapping; 0 for a block from the heap.
    const std::size_t m_uMappedBytes;
};

}  // namespace kelbo
