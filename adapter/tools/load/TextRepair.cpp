/*
 * Turns raw file bytes into the text to store, and into a form fit for a message. Storing goes
 * through the runtime's decoder, while Printable works on the original bytes, so a notice can show
 * what was replaced.
 */
#include "adapter/tools/load/TextRepair.h"

#include <cstdio>

#include "adapter/core/PresentedName.h"
#include "runtime/Encoding.h"
#include "runtime/String.h"

namespace load {

std::string PresentedText(std::string_view bytes) {
    // Most texts are ASCII, which the decoder leaves as it is.
    if (runtime::IsAscii(bytes)) return std::string(bytes);
    return runtime::String::FromUtf8(bytes).ToUtf8();
}

std::string PresentedName(std::string_view bytes) { return historian::PresentedName(bytes); }

std::string Printable(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = runtime::WellFormedUtf8Length(bytes, i);
        // A length of 0 means ill-formed here: that one byte is escaped and the scan resumes at
        // the next. A newline becomes \x0a.
        if (length > 1 || (length == 1 && b >= 0x20 && b != 0x7F)) {
            if (b == '\'' || b == '\\') out += '\\';
            out.append(bytes.substr(i, length));
            i += length;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", b);
        out += escaped;
        ++i;
    }
    return out;
}

}  // namespace load
