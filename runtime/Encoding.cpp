#include "runtime/Encoding.h"

#include <cstdint>
#include <cstring>

namespace runtime {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// What a lead byte starts: the sequence's length (0: none) and the valid
// range of its second byte, which rules out overlong forms, surrogates and
// values above U+10FFFF.
struct Lead {
    std::size_t length;
    unsigned char lo;
    unsigned char hi;
};

Lead LeadOf(unsigned char b0) noexcept {
    Lead lead{0, 0x80, 0xBF};
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        lead.length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        lead.length = 3;
        if (b0 == 0xE0) lead.lo = 0xA0;
        if (b0 == 0xED) lead.hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        lead.length = 4;
        if (b0 == 0xF0) lead.lo = 0x90;
        if (b0 == 0xF4) lead.hi = 0x8F;
    }
    return lead;
}

// Expects a value up to U+10FFFF, which the decoder's byte ranges ensure. U+1F600 less 0x10000 is
// 0xF600, giving the pair D83D DE00.
void AppendCodePoint(std::u16string& out, std::uint32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

}  // namespace

std::size_t WellFormedUtf8Length(std::string_view bytes, std::size_t i) noexcept {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) return 1;
    const Lead lead = LeadOf(b0);
    if (lead.length == 0 || i + lead.length > bytes.size()) return 0;
    for (std::size_t k = 1; k < lead.length; ++k) {
        const auto b = static_cast<unsigned char>(bytes[i + k]);
        if (k == 1 ? (b < lead.lo || b > lead.hi) : !IsContinuation(b)) return 0;
    }
    return lead.length;
}

// Eight bytes at a time: names are a dozen or two bytes long, too short for
// the vector loop a compiler makes of a plain loop to leave its scalar tail.
bool IsAscii(std::string_view bytes) noexcept {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    std::uint64_t any = 0;
    for (; n >= sizeof any; n -= sizeof any, p += sizeof any) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, sizeof word);
        any |= word;
    }
    for (; n > 0; --n, ++p) any |= static_cast<unsigned char>(*p);
    return (any & 0x8080808080808080u) == 0;
}

std::u16string DecodeUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    // The leading run of ASCII is copied without a capacity test per unit.
    std::size_t i = 0;
    while (i < n && p[i] < 0x80) ++i;
    std::u16string out(p, p + i);
    if (i == n) return out;
    out.reserve(n);
    while (i < n) {
        const unsigned char b0 = p[i];
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        const Lead lead = LeadOf(b0);
        if (lead.length == 0) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::uint32_t cp = b0 & (0xFF >> (lead.length + 1));
        std::size_t k = 1;
        for (; k < lead.length; ++k) {
            if (i + k >= n) break;
            const unsigned char b = p[i + k];
            if (k == 1 ? (b < lead.lo || b > lead.hi) : !IsContinuation(b)) break;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (k == lead.length) {
            AppendCodePoint(out, cp);
        } else {
            // The maximal subpart that was consumed becomes one replacement.
            out.push_back(kReplacement);
        }
        i += k;
    }
    return out;
}

std::string EncodeUtf8(std::u16string_view units) {
    const std::size_t n = units.size();
    // Names and texts are mostly ASCII: every unit is narrowed in one pass
    // that notes whether any was not, and only then is the text encoded
    // again from its first unit that is not ASCII.
    std::string out(n, '\0');
    char* pOut = &out[0];
    char16_t any = 0;
    for (std::size_t i = 0; i < n; ++i) {
        any |= units[i];
        pOut[i] = static_cast<char>(units[i]);
    }
    if (any < 0x80) return out;
    std::size_t ascii = 0;
    while (units[ascii] < 0x80) ++ascii;
    out.resize(ascii);
    out.reserve(ascii + 3 * (n - ascii));
    for (std::size_t i = ascii; i < n; ++i) {
        std::uint32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace runtime
