// UTF-8 <-> UTF-16 conversion with the runtime's replacement rules.
#pragma once

#include <string>
#include <string_view>

#include "runtime/RuntimeApi.h"

namespace runtime {

// Decodes UTF-8 into UTF-16 code units.  Never fails: every maximal ill-formed
// subsequence (a stray continuation byte, a truncated sequence, an overlong
// form, an encoded surrogate, a value above U+10FFFF) becomes one U+FFFD.
// A byte-order mark is kept as U+FEFF; a zero byte becomes U+0000.
RUNTIME_API std::u16string DecodeUtf8(std::string_view bytes);

// Whether every byte is below 0x80, so that each is one code unit.
RUNTIME_API bool IsAscii(std::string_view bytes) noexcept;

// The length of the well-formed UTF-8 sequence that starts at `i` (1 for any
// byte below 0x80, a zero byte too), or 0 where none starts there: by the
// decoder's rules, which refuse overlong forms, surrogates and code points
// above U+10FFFF.  `i` must lie inside `bytes`.
RUNTIME_API std::size_t WellFormedUtf8Length(std::string_view bytes, std::size_t i) noexcept;

// Encodes UTF-16 code units as UTF-8 without a byte-order mark; an unpaired
// surrogate becomes U+FFFD (EF BF BD) and U+0000 a zero byte.
RUNTIME_API std::string EncodeUtf8(std::u16string_view units);

}  // namespace runtime
