#include "adapter/core/PresentedName.h"

#include "runtime/String.h"

namespace historian {

namespace {

bool IsAscii(std::string_view bytes) noexcept {
    unsigned char any = 0;
    for (const char c : bytes) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

}  // namespace

std::string PresentedName(std::string_view bytes) {
    // Most names are ASCII, which the decoder leaves as it is.  The decoder
    // sees the whole name, so that a sequence cut short by the zero byte is
    // replaced as it is in the text the runtime makes of the name.
    std::string text = IsAscii(bytes) ? std::string(bytes) : runtime::String::FromUtf8(bytes).ToUtf8();
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
}

}  // namespace historian
