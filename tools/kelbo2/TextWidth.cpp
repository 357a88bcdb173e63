/*
 * Walks UTF-8 text one code point at a time to measure its terminal columns, escape it for a
 * single table line, or list its code points. The public functions share one loop: DecodeAt reads
 * at a position and the loop moves on by the length it returned, which is at least 1, so the walk
 * ends on malformed input too. An ill-formed byte travels on as code point -1, and each function
 * gives that its own form. No state is kept between calls.
 */
#include "tools/kelbo2/TextWidth.h"

#include <cstdint>
#include <cstdio>

namespace kelbo2cli {

namespace {

struct Decoded {
    std::int32_t codePoint;  // -1 for an ill-formed byte
    std::size_t length;      // bytes consumed, at least 1
};

// Decodes the UTF-8 sequence at `pos`; refuses overlong forms, surrogates and
// values above U+10FFFF, consuming one byte for each refusal.
Decoded DecodeAt(std::string_view text, std::size_t pos) {
    // The caller keeps `pos` below text.size(); it is not checked here.
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    std::int32_t value = 0;
    std::int32_t minimum = 0;
    // C0, C1, F5 to FF and stray continuation bytes can't start a sequence and fall through to the
    // refusal. For "ü", bytes C3 BC, the lead leaves 3 and the loop gives (3 << 6) | 0x3C = 0xFC.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return {-1, 1};
    }
    // A sequence cut off by the end of the text is refused before the loop could read past it.
    if (pos + length > text.size()) return {-1, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) return {-1, 1};
        value = (value << 6) | (next & 0x3F);
    }
    // The lead byte alone can't rule these out: E0 80 80 decodes to 0, below the 0x800 where
    // three-byte forms begin, and ED A0 80 to the surrogate 0xD800.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {-1, 1};
    return {value, length};
}

struct Range {
    std::int32_t first;
    std::int32_t last;
};

// Both ends of a range belong to it. The scan is linear, so the tables need not be sorted.
bool InRanges(std::int32_t codePoint, const Range* ranges, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (codePoint >= ranges[i].first && codePoint <= ranges[i].last) return true;
    }
    return false;
}

const Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
    {0xFEFF, 0xFEFF},
};

const Range kWide[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

std::size_t CodePointWidth(std::int32_t codePoint) {
    if (codePoint < 0) return 1;
    if (InRanges(codePoint, kZeroWidth, sizeof kZeroWidth / sizeof kZeroWidth[0])) return 0;
    if (InRanges(codePoint, kWide, sizeof kWide / sizeof kWide[0])) return 2;
    return 1;
}

void AppendEscape(std::string& out, unsigned char byte) {
    switch (byte) {
    case '\0': out += "\\0"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    default: break;
    }
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
    out += buffer;
}

}  // namespace

std::size_t DisplayWidth(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded decoded = DecodeAt(text, pos);
        // A control character counts one column here but two or four once escaped, so a cell has
        // to be measured after PrintableText: a tab is 1 raw and 2 as \t.
        width += CodePointWidth(decoded.codePoint);
        pos += decoded.length;
    }
    return width;
}

std::string PrintableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded decoded = DecodeAt(text, pos);
        const std::int32_t codePoint = decoded.codePoint;
        // -1 is below 0x20, so ill-formed bytes are escaped here too. A control from U+0080 to
        // U+009F takes two bytes and gives two escapes: U+0085 becomes \xC2\x85.
        if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F)) {
            for (std::size_t i = 0; i < decoded.length; ++i)
                AppendEscape(out, static_cast<unsigned char>(text[pos + i]));
        } else {
            out.append(text.substr(pos, decoded.length));
        }
        pos += decoded.length;
    }
    return out;
}

std::vector<std::int32_t> CodePoints(std::string_view text) {
    std::vector<std::int32_t> points;
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded decoded = DecodeAt(text, pos);
        points.push_back(decoded.codePoint);
        pos += decoded.length;
    }
    return points;
}

std::string CodePointList(std::string_view text) {
    std::string list;
    char buffer[16];
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded decoded = DecodeAt(text, pos);
        // A refusal consumes one byte, so text[pos] is the whole of what was refused.
        if (decoded.codePoint < 0) {
            std::snprintf(buffer, sizeof buffer, "0x%02X", static_cast<unsigned char>(text[pos]));
        } else {
            std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(decoded.codePoint));
        }
        if (!list.empty()) list += ' ';
        list += buffer;
        pos += decoded.length;
    }
    return list;
}

}  // namespace kelbo2cli
