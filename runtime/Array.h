// The runtime's fixed-length arrays.  They are shared by reference (Ref<Array>)
// so that the access library can fill slots in place or replace whole rows of
// an array of arrays.  Reading or writing past the end raises the runtime's
// IndexOutOfRangeException.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include "runtime/Exception.h"
#include "runtime/Ref.h"

namespace runtime {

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
        m_items.reset(new T[static_cast<std::size_t>(length)]());
        m_length = static_cast<std::int32_t>(length);
    }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;

    std::int32_t Length() const noexcept { return m_length; }

    T& operator[](std::int64_t index) {
        if (static_cast<std::uint64_t>(index) >= static_cast<std::uint64_t>(m_length)) ThrowIndexOutOfRange();
        return m_items[static_cast<std::size_t>(index)];
    }
    const T& operator[](std::int64_t index) const {
        if (static_cast<std::uint64_t>(index) >= static_cast<std::uint64_t>(m_length)) ThrowIndexOutOfRange();
        return m_items[static_cast<std::size_t>(index)];
    }

    T* begin() noexcept { return m_items.get(); }
    T* end() noexcept { return m_items.get() + m_length; }
    const T* begin() const noexcept { return m_items.get(); }
    const T* end() const noexcept { return m_items.get() + m_length; }

private:
    std::unique_ptr<T[]> m_items;
    std::int32_t m_length = 0;
};

// Makes a new shared array of `length` default (null) elements.
template <class T>
Ref<Array<T>> NewArray(std::int64_t length) {
    return std::make_shared<Array<T>>(length);
}

}  // namespace runtime
