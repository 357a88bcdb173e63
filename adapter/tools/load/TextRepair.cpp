#include "adapter/tools/load/TextRepair.h"

#include <cstdio>

#include "adapter/core/PresentedName.h"
#include "runtime/String.h"

namespace load {

namespace {

bool IsAscii(std::string_view bytes) noexcept {
    unsigned char any = 0;
    for (const char c : bytes) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// The length of the well-formed UTF-8 sequence at `i`, 0 when none starts
// there: the runtime decoder's rules, which refuse overlong forms,
// surrogates and code points above U+10FFFF.
std::size_t WellFormedLength(std::string_view bytes, std::size_t i) noexcept {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) return 1;
    std::size_t length = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + length > bytes.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(bytes[i + k]);
        if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return 0;
    }
    return length;
}

}  // namespace

std::string PresentedText(std::string_view bytes) {
    // Most texts are ASCII, which the decoder leaves as it is.
    if (IsAscii(bytes)) return std::string(bytes);
    return runtime::String::FromUtf8(bytes).ToUtf8();
}

std::string PresentedName(std::string_view bytes) { return historian::PresentedName(bytes); }

std::string Printable(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = WellFormedLength(bytes, i);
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
