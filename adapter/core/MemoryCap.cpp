/*
 * Estimates the bytes that a read's values cost and throws when a byte count exceeds a nonzero
 * limit; the two steps are separate, so the caller passes the estimate to the check.
 */
#include "adapter/core/MemoryCap.h"

#include <limits>
#include <string>

#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "runtime/Object.h"

namespace historian {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kBytesPerValue = 2 * sizeof(runtime::Object);
// An array object, its shared control block, the caller's reference to it
// and the allocator's headers.
constexpr std::uint64_t kBytesPerRow = sizeof(runtime::ObjectArray) + 4 * sizeof(void*) + 32;

}  // namespace

std::uint64_t MemoryCap::ValueBytes(std::uint64_t count, std::uint64_t rows) noexcept {
    const std::uint64_t values = count > kMax / kBytesPerValue ? kMax : count * kBytesPerValue;
    const std::uint64_t bookkeeping = rows > kMax / kBytesPerRow ? kMax : rows * kBytesPerRow;
    // Comparing against the room left under kMax cannot wrap, since bookkeeping is at most kMax;
    // adding first could wrap to a small total that passes the cap.
    return values > kMax - bookkeeping ? kMax : values + bookkeeping;
}

void MemoryCap::Require(std::uint64_t bytes) const {
    if (m_limitBytes == 0 || bytes <= m_limitBytes) return;
    throw runtime::OutOfMemoryException(runtime::String::FromUtf8(
        "The read needs about " + std::to_string(bytes) + " bytes, more than MemoryLimit=" +
        std::to_string(m_limitBytes) + " allows."));
}

}  // namespace historian
