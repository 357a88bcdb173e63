// The runtime's fixed-length arrays.  They are shared by reference (Ref<Array>)
// so that the access library can fill slots in place or replace whole rows of
// an array of arrays.  Reading or writing past the end raises the runtime's
// IndexOutOfRangeException.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "runtime/Exception.h"
#include "runtime/Ref.h"

namespace runtime {

// Memory for an array's slots that the caller hands over, with the call that
// lets it go once the slots are destroyed: for many arrays that share one
// block instead of a heap block each.
struct SlotStorage {
    void* pMemory;
    void (*pRelease)(void* pContext) noexcept;
    void* pContext;
};

template <class T>
class Array {
public:
    // The runtime's limits: at most 2,147,483,647 elements and at most 2 GiB
    // in one object.  A larger request raises OutOfMemoryException, and a
    // negative one OverflowException, before anything is allocated.
    static constexpr std::int64_t MaxLength = std::numeric_limits<std::int32_t>::max();
    static constexpr std::int64_t MaxBytes = std::int64_t{1} << 31;

    explicit Array(std::int64_t length) {
        if (length < 0) throw OverflowException();
        if (length > MaxLength || length > MaxBytes / static_cast<std::int64_t>(sizeof(T))) ThrowArrayTooLarge();
        m_items = new T[static_cast<std::size_t>(length)]();
        m_length = static_cast<std::int32_t>(length);
    }
    // The same, with the slots made in storage.pMemory, which must have room
    // and alignment for `length` elements; storage.pRelease runs once the
    // slots are destroyed.  The storage is the array's once it is made: if
    // the length is refused, it stays the caller's.
    Array(std::int64_t length, const SlotStorage& storage) {
        if (length < 0) throw OverflowException();
        if (length > MaxLength || length > MaxBytes / static_cast<std::int64_t>(sizeof(T))) ThrowArrayTooLarge();
        static_assert(noexcept(T()), "slots made in place cannot fail part-way");
        T* const pItems = static_cast<T*>(storage.pMemory);
        for (std::int64_t i = 0; i < length; ++i) ::new (static_cast<void*>(pItems + i)) T();
        m_items = pItems;
        m_length = static_cast<std::int32_t>(length);
        m_pRelease = storage.pRelease;
        m_pContext = storage.pContext;
    }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    ~Array() {
        if (m_pRelease == nullptr) {
            delete[] m_items;
            return;
        }
        for (std::int32_t i = 0; i < m_length; ++i) m_items[i].~T();
        m_pRelease(m_pContext);
    }

    std::int32_t Length() const noexcept { return m_length; }

    T& operator[](std::int64_t index) {
        if (static_cast<std::uint64_t>(index) >= static_cast<std::uint64_t>(m_length)) ThrowIndexOutOfRange();
        return m_items[static_cast<std::size_t>(index)];
    }
    const T& operator[](std::int64_t index) const {
        if (static_cast<std::uint64_t>(index) >= static_cast<std::uint64_t>(m_length)) ThrowIndexOutOfRange();
        return m_items[static_cast<std::size_t>(index)];
    }

    T* begin() noexcept { return m_items; }
    T* end() noexcept { return m_items + m_length; }
    const T* begin() const noexcept { return m_items; }
    const T* end() const noexcept { return m_items + m_length; }

private:
    T* m_items = nullptr;
    std::int32_t m_length = 0;
    // Null for slots in a heap block of their own.
    void (*m_pRelease)(void* pContext) noexcept = nullptr;
    void* m_pContext = nullptr;
};

// Makes a new shared array of `length` default (null) elements.
template <class T>
Ref<Array<T>> NewArray(std::int64_t length) {
    return std::make_shared<Array<T>>(length);
}

}  // namespace runtime
