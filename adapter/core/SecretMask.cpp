#include "adapter/core/SecretMask.h"

#include <cctype>
#include <cstddef>

namespace historian {

namespace {

constexpr const char kMask[] = "***";

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool MatchesAt(const std::string& text, std::size_t at, const char* word) {
    for (std::size_t i = 0; word[i] != '\0'; ++i) {
        if (at + i >= text.size()) return false;
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
    }
    return true;
}

// The end of a value that starts at `begin`: a quoted one (libpq's single
// quotes with backslash escapes) runs to its closing quote; any other to the
// next blank or separator of the texts it can stand in.
std::size_t ValueEnd(const std::string& text, std::size_t begin) {
    std::size_t i = begin;
    if (i < text.size() && text[i] == '\'') {
        for (++i; i < text.size() && text[i] != '\''; ++i) {
            if (text[i] == '\\') ++i;
        }
        return i < text.size() ? i + 1 : text.size();
    }
    while (i < text.size() && !IsSpace(text[i]) && text[i] != ';' && text[i] != '&' && text[i] != '}') ++i;
    return i;
}

std::string MaskKeywordValues(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!MatchesAt(text, i, "password")) {
            out += text[i++];
            continue;
        }
        std::size_t j = i + 8;
        while (j < text.size() && IsSpace(text[j])) ++j;
        if (j >= text.size() || text[j] != '=') {
            out.append(text, i, j - i);
            i = j;
            continue;
        }
        ++j;
        while (j < text.size() && IsSpace(text[j])) ++j;
        out.append(text, i, j - i);
        const std::size_t end = ValueEnd(text, j);
        if (end > j) out += kMask;
        i = end;
    }
    return out;
}

// "scheme://user:secret@host": the part between the first ':' and the '@'
// of the authority.
std::string MaskUriUserPasswords(const std::string& text) {
    std::string out = text;
    std::size_t from = 0;
    while ((from = out.find("://", from)) != std::string::npos) {
        const std::size_t authority = from + 3;
        std::size_t end = authority;
        while (end < out.size() && out[end] != '/' && out[end] != '?' && out[end] != '#' && !IsSpace(out[end]) &&
               out[end] != ';' && out[end] != '}') {
            ++end;
        }
        const std::size_t at = out.rfind('@', end == 0 ? 0 : end - 1);
        if (at != std::string::npos && at >= authority && at < end) {
            const std::size_t colon = out.find(':', authority);
            if (colon != std::string::npos && colon < at) {
                out.replace(colon + 1, at - colon - 1, kMask);
                end = colon + 1 + sizeof kMask - 1;
            }
        }
        from = end;
    }
    return out;
}

}  // namespace

std::string MaskSecrets(const std::string& text) { return MaskUriUserPasswords(MaskKeywordValues(text)); }

}  // namespace historian
