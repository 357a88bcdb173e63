// A name as every backend presents it.  A historian file may hold any bytes
// in a name; a host gets the text that the runtime decodes from them (each
// ill-formed UTF-8 sequence as U+FFFD) up to its first zero byte, since the
// plug-in hands names out as zero-terminated strings and packs a batch's
// name, begin and end into one cell separated by zero bytes.  A server holds
// names in this form, so both backends list, and select by, the same names.
#pragma once

#include <string>
#include <string_view>

namespace historian {

// The UTF-8 of the presented name of `bytes`; well-formed text without a
// zero byte comes back unchanged.
std::string PresentedName(std::string_view bytes);

}  // namespace historian
