#include "values/Vector.h"

#include <cstddef>
#include <new>

namespace kelbo {

namespace {

// The word before a vector object, padded so that the object keeps the
// alignment of the memory it is placed in.
constexpr std::size_t kPrefixBytes = CellBlock::kAlignment;

CellBlock*& BlockOf(void* pObject) noexcept {
    return *static_cast<CellBlock**>(static_cast<void*>(static_cast<char*>(pObject) - kPrefixBytes));
}

}  // namespace

Vector::Vector(std::uint64_t uLength) : m_vecItems(static_cast<std::size_t>(uLength)) {}

void* Vector::operator new(std::size_t uBytes) {
    char* const pMemory = static_cast<char*>(::operator new(kPrefixBytes + uBytes));
    void* const pObject = pMemory + kPrefixBytes;
    BlockOf(pObject) = nullptr;
    return pObject;
}

void* Vector::operator new(std::size_t uBytes, CellBlock& rBlock) {
    char* const pMemory = static_cast<char*>(rBlock.Take(kPrefixBytes + uBytes));
    // A block is planned with room for its rows; one that has none is a
    // fault of the plan, and a heap object here would outlive the block its
    // cells name.
    if (pMemory == nullptr) throw std::bad_alloc();
    void* const pObject = pMemory + kPrefixBytes;
    BlockOf(pObject) = &rBlock;
    return pObject;
}

void Vector::operator delete(void* p) noexcept {
    if (p == nullptr) return;
    if (CellBlock* const pBlock = BlockOf(p)) {
        pBlock->Release();
    } else {
        ::operator delete(static_cast<char*>(p) - kPrefixBytes);
    }
}

void Vector::operator delete(void* p, CellBlock&) noexcept { Vector::operator delete(p); }

}  // namespace kelbo
