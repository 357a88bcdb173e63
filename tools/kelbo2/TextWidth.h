// How UTF-8 text looks in a terminal: the columns it takes and a form that is
// safe to put in one cell of an aligned table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelbo2cli {

// Terminal columns the text takes: combining marks and zero-width characters
// take none, East Asian wide and full-width characters two, all else one (an
// ill-formed byte counts as one).
std::size_t DisplayWidth(std::string_view text);

// The text with every control character, zero byte and ill-formed UTF-8 byte
// written as an escape (\0, \t, \n, \r, \xHH), so that one cell stays on one
// line and its width can be known.
std::string PrintableText(std::string_view text);

// The text's code points; an ill-formed byte gives -1.
std::vector<std::int32_t> CodePoints(std::string_view text);
// The code points written as "U+0046 U+00FC", an ill-formed byte as "0xFF".
std::string CodePointList(std::string_view text);

}  // namespace kelbo2cli
