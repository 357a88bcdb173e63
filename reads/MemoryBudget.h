// What a read will hold at once, estimated before it allocates: the value
// arrays handed to the access library, the cells of the vectors made from
// them and the bookkeeping of each row.  A read whose estimate exceeds what
// the process can get now (platform::ObtainableMemoryBytes: the memory
// available, not the machine's, and the limits of the process and its
// control group or job) fails at once instead of allocating for seconds,
// pushing the machine's other programs into swap and then failing, or waking
// the out-of-memory killer.  Texts are not counted: their length is unknown
// until the access library answers.
//
// This is the bridge's half of the budget.  A lower cap set in the
// configuration is the access library's to apply, since the bridge passes
// the configuration on unread and logs nothing outside the tree build; the
// access library checks the arrays it is handed against that cap before it
// fills them and logs why it refuses.  The bridge's refusal is logged
// nowhere: interface/kelbo2.h gives the estimate, so that a host can tell
// from its own request what a read needs.
#pragma once

#include <cstdint>

namespace kelbo {

class MemoryBudget {
public:
    // Bytes for a read of `uNumTags` tags giving `uNumRows` rows of
    // `uNumColumns` cells each.
    static std::uint64_t ReadBytes(std::uint64_t uNumTags, std::uint64_t uNumRows, std::uint64_t uNumColumns) noexcept;
    // Throws runtime::OutOfMemoryException when the process cannot obtain
    // `uBytes`; the message gives both figures.
    static void Require(std::uint64_t uBytes);
    // a * b and a + b, held at the largest value instead of wrapping.
    static std::uint64_t Multiply(std::uint64_t a, std::uint64_t b) noexcept;
    static std::uint64_t Add(std::uint64_t a, std::uint64_t b) noexcept;
};

}  // namespace kelbo
