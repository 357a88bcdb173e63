#include "adapter/core/PresentedName.h"

#include "runtime/Encoding.h"
#include "runtime/String.h"

namespace historian {

std::string PresentedName(std::string_view bytes) {
    // Most names are ASCII, which the decoder leaves as it is.  The decoder
    // sees the whole name, so that a sequence cut short by the zero byte is
    // replaced as it is in the text the runtime makes of the name.
    std::string text = runtime::IsAscii(bytes) ? std::string(bytes) : runtime::String::FromUtf8(bytes).ToUtf8();
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
}

}  // namespace historian
