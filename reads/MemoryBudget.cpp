#include "reads/MemoryBudget.h"

#include <limits>
#include <memory>
#include <string>

#include "access/ITag.h"
#include "model/Tag.h"
#include "platform/Platform.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "runtime/Object.h"
#include "values/Item.h"
#include "values/Vector.h"

namespace kelbo {

namespace {

// What the allocator keeps beside each block it hands out, roughly.
constexpr std::uint64_t kBlockOverhead = 16;

// One tag: its place in the tag list and its reference in the access
// library's tag array.
constexpr std::uint64_t kBytesPerTag = sizeof(const Tag*) + sizeof(runtime::Ref<orvid::ITag>);

// One cell: its slot in a value array and its cell in a vector.
constexpr std::uint64_t kBytesPerCell = sizeof(runtime::Object) + sizeof(Item);

// One row: its reference in the outer array, the value array object with its
// shared control block, the access library's pointer to it, and the vector
// that the row becomes, each a block of its own.
constexpr std::uint64_t kBytesPerRow = sizeof(runtime::Ref<runtime::ObjectArray>) + sizeof(runtime::ObjectArray) +
                                       2 * sizeof(void*) + sizeof(runtime::ObjectArray*) +
                                       sizeof(std::unique_ptr<Vector>) + sizeof(Vector) + 4 * kBlockOverhead;

}  // namespace

std::uint64_t MemoryBudget::Multiply(std::uint64_t a, std::uint64_t b) noexcept {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

std::uint64_t MemoryBudget::Add(std::uint64_t a, std::uint64_t b) noexcept {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t MemoryBudget::ReadBytes(std::uint64_t uNumTags, std::uint64_t uNumRows,
                                      std::uint64_t uNumColumns) noexcept {
    const std::uint64_t cells = Multiply(Multiply(uNumRows, uNumColumns), kBytesPerCell);
    return Add(Add(Multiply(uNumTags, kBytesPerTag), Multiply(uNumRows, kBytesPerRow)), cells);
}

// Below this a read is not worth asking the system about (which reads a file
// on Linux): should even that much be missing, the allocation itself fails
// and the read answers ERROR all the same, only later.
constexpr std::uint64_t kAskAbove = std::uint64_t{64} << 20;

void MemoryBudget::Require(std::uint64_t uBytes) {
    if (uBytes <= kAskAbove) return;
    const std::uint64_t obtainable = platform::ObtainableMemoryBytes();
    if (uBytes <= obtainable) return;
    throw runtime::OutOfMemoryException(runtime::String::FromUtf8(
        "The read needs about " + std::to_string(uBytes) + " bytes, more than the " + std::to_string(obtainable) +
        " bytes this process can get now."));
}

}  // namespace kelbo
