#include "values/CellBlock.h"

#include <new>

#include "platform/Platform.h"

namespace kelbo {

namespace {

// Below this a block comes from the heap: a mapping of its own costs a call
// to the system and at least a page, more than the heap's block for a few
// rows does.
constexpr std::size_t kSmallestMapping = std::size_t{64} << 10;

constexpr std::size_t kHeaderBytes = 64;
static_assert(CellBlock::PieceBytes(sizeof(CellBlock)) <= kHeaderBytes, "a block's bookkeeping fits its header");

}  // namespace

CellBlock::CellBlock(char* pFirst, char* pEnd, std::size_t uMappedBytes) noexcept
    : m_pNext(pFirst), m_pFirst(pFirst), m_pEnd(pEnd), m_uMappedBytes(uMappedBytes) {}

CellBlock* CellBlock::Make(std::size_t uBytes) {
    if (uBytes > static_cast<std::size_t>(-1) - kHeaderBytes - kSmallestMapping) throw std::bad_alloc();
    const std::size_t uTotal = kHeaderBytes + PieceBytes(uBytes);
    void* pMemory = nullptr;
    std::size_t uMapped = 0;
    if (uTotal >= kSmallestMapping) {
        pMemory = platform::MapMemory(uTotal);
        if (pMemory == nullptr) throw std::bad_alloc();
        uMapped = uTotal;
    } else {
        pMemory = ::operator new(uTotal);
    }
    char* const pFirst = static_cast<char*>(pMemory) + kHeaderBytes;
    return ::new (pMemory) CellBlock(pFirst, static_cast<char*>(pMemory) + uTotal, uMapped);
}

void* CellBlock::AllocateLoose(std::size_t uBytes) {
    if (uBytes < kLargeBytes) return ::operator new(uBytes);
    // Every cell of a vector is made as soon as its memory is taken.
    void* p = platform::MapMemory(uBytes);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void CellBlock::FreeLoose(void* p, std::size_t uBytes) noexcept {
    if (uBytes < kLargeBytes) {
        ::operator delete(p);
    } else {
        platform::UnmapMemory(p, uBytes);
    }
}

void* CellBlock::Take(std::size_t uBytes) noexcept {
    const std::size_t uPiece = PieceBytes(uBytes);
    if (uPiece < uBytes || uPiece > static_cast<std::size_t>(m_pEnd - m_pNext)) return nullptr;
    void* p = m_pNext;
    m_pNext += uPiece;
    m_uUsers.fetch_add(1, std::memory_order_relaxed);
    return p;
}

bool CellBlock::Holds(const void* p) const noexcept {
    const char* pByte = static_cast<const char*>(p);
    return pByte >= m_pFirst && pByte < m_pEnd;
}

bool CellBlock::TakeBack() noexcept {
    // Acquire: what the last user wrote before letting go is done with.
    if (m_uUsers.load(std::memory_order_acquire) != 1) return false;
    m_pNext = m_pFirst;
    m_bTexts.store(false, std::memory_order_relaxed);
    return true;
}

void CellBlock::Release() noexcept {
    if (m_uUsers.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    const std::size_t uMapped = m_uMappedBytes;
    this->~CellBlock();
    if (uMapped != 0) {
        platform::UnmapMemory(this, uMapped);
    } else {
        ::operator delete(static_cast<void*>(this));
    }
}

}  // namespace kelbo
