// The configured cap on the memory of one read (MemoryLimit=).  The module
// checks it on the arrays it is handed before it fills them, and on the
// arrays it makes itself as it makes them; the refusal is logged like every
// failed call, with the bytes the read needed.
// What the process can get now (the memory available, its control groups'
// and its own limits) is the caller's check, made before the caller
// allocates those arrays.
#pragma once

#include <cstdint>

#include "runtime/String.h"

namespace historian {

class MemoryCap {
public:
    // No cap.
    MemoryCap() noexcept = default;
    // 0 means no cap.
    explicit MemoryCap(std::uint64_t limitBytes) noexcept : m_limitBytes(limitBytes) {}

    // Throws OutOfMemoryException, whose message gives both figures, when a
    // read needs more than the cap.
    void Require(std::uint64_t bytes) const;

    // What `count` values cost a read: their slots, and as much again for
    // what the caller makes of them.  `rows` value arrays of their own add
    // their bookkeeping.  Held at the largest value instead of wrapping.
    static std::uint64_t ValueBytes(std::uint64_t count, std::uint64_t rows = 0) noexcept;

private:
    std::uint64_t m_limitBytes = 0;
};

}  // namespace historian
