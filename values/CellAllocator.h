// The allocator of a vector's cells: from the block its row shares with the
// other rows of a read when the row was made in one, else from the heap or,
// for a large vector, a mapping of its own (see CellBlock::AllocateLoose).
#pragma once

#include <cstddef>
#include <new>

#include "values/CellBlock.h"

namespace kelbo {

template <class T>
class CellAllocator {
public:
    using value_type = T;

    CellAllocator() noexcept = default;
    explicit CellAllocator(CellBlock* pBlock) noexcept : m_pBlock(pBlock) {}
    template <class U>
    CellAllocator(const CellAllocator<U>& other) noexcept : m_pBlock(other.Block()) {}

    // A request that no longer fits the block (a row made longer than it was
    // planned) is served as for a vector without a block.
    T* allocate(std::size_t n) {
        static_assert(alignof(T) <= CellBlock::kAlignment, "cells are aligned as the block's pieces are");
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        if (m_pBlock != nullptr) {
            if (void* p = m_pBlock->Take(n * sizeof(T))) return static_cast<T*>(p);
        }
        return static_cast<T*>(CellBlock::AllocateLoose(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (m_pBlock != nullptr && m_pBlock->Holds(p)) {
            m_pBlock->Release();
        } else {
            CellBlock::FreeLoose(p, n * sizeof(T));
        }
    }

    // A cell that has never held a text owns no memory, so the cells of a
    // block that no text was put in are freed without reading each of them
    // again, which for a large read is as much memory as the host's walk
    // over them.  The vectors of a block tell it when they take a text.
    template <class U>
    void destroy(U* p) noexcept {
        if (m_pBlock == nullptr || m_pBlock->HoldsTexts()) p->~U();
    }

    CellBlock* Block() const noexcept { return m_pBlock; }

    template <class U>
    bool operator==(const CellAllocator<U>& other) const noexcept {
        return m_pBlock == other.Block();
    }
    template <class U>
    bool operator!=(const CellAllocator<U>& other) const noexcept {
        return m_pBlock != other.Block();
    }

private:
    CellBlock* m_pBlock = nullptr;
};

}  // namespace kelbo
