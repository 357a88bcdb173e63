// Text as a JSON string literal.
#pragma once

#include <string>
#include <string_view>

namespace kelbo2cli {

// The text quoted and escaped for JSON: '"', '\' and every control character
// escaped (a zero byte as \u0000), and each ill-formed UTF-8 sequence
// replaced by U+FFFD, one for each maximal part of a sequence, as Python's
// and most decoders' "replace" does; so the result is always valid UTF-8.
std::string JsonString(std::string_view text);

}  // namespace kelbo2cli
