// Texts of a historian file as the file backend presents them.  The file
// may hold any bytes in a text; the backend decodes each ill-formed UTF-8
// sequence to U+FFFD, and a host gets names up to their first zero byte.
// A PostgreSQL text holds neither, so the loader stores what a host would
// see.
#pragma once

#include <string>
#include <string_view>

namespace load {

// The UTF-8 of the runtime string that the file backend makes of `bytes`:
// ill-formed sequences replaced as the runtime's decoder replaces them, zero
// bytes kept.  Well-formed text comes back unchanged.
std::string PresentedText(std::string_view bytes);

// A name as a host sees it, as every backend presents it: the presented text
// up to its first zero byte (adapter/core/PresentedName.h).
std::string PresentedName(std::string_view bytes);

// The bytes for a message: printable ASCII and well-formed UTF-8 as they
// are, every other byte as \xNN, quotes and backslashes escaped.
std::string Printable(std::string_view bytes);

}  // namespace load
