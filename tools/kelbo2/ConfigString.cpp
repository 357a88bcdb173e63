#include "tools/kelbo2/ConfigString.h"

#include <cstddef>

namespace kelbo2cli {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& text, std::size_t begin, std::size_t end) {
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The braced value from `open`, its '{'; the position after its '}', or npos.
std::size_t ReadBraced(const std::string& text, std::size_t open, std::string& value) {
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] != '}') {
            value += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '}') {
            value += '}';
            ++i;
        } else {
            return i + 1;
        }
    }
    return std::string::npos;
}

// Reads the entry at `begin` into `entry`; returns where the next one begins
// (past the end when none does), and sets `present` for a non-empty entry.
std::size_t ReadEntry(const std::string& text, std::size_t begin, ConfigEntry& entry, bool& present) {
    std::size_t end = text.find(';', begin);
    const std::size_t equals = text.find('=', begin);
    if (equals == std::string::npos || (end != std::string::npos && equals > end)) {
        if (end == std::string::npos) end = text.size();
        present = !Trim(text, begin, end).empty();
        entry.wellFormed = false;
        return end + 1;
    }
    present = true;
    entry.key = Trim(text, begin, equals);
    entry.wellFormed = !entry.key.empty();
    std::size_t valueBegin = equals + 1;
    while (valueBegin < text.size() && IsBlank(text[valueBegin])) ++valueBegin;
    if (valueBegin < text.size() && text[valueBegin] == '{') {
        const std::size_t close = ReadBraced(text, valueBegin, entry.value);
        if (close == std::string::npos) {
            entry.wellFormed = false;
            entry.openBrace = true;
            return text.size() + 1;
        }
        end = text.find(';', close);
        if (end == std::string::npos) end = text.size();
        if (!Trim(text, close, end).empty()) entry.wellFormed = false;
        return end + 1;
    }
    if (end == std::string::npos) end = text.size();
    entry.value = Trim(text, valueBegin, end);
    return end + 1;
}

// Whether a libpq connection string ("key=value key='va lue'") names a
// password keyword.
bool ConninfoHasPassword(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        const std::size_t keyBegin = i;
        while (i < text.size() && text[i] != '=' && !IsBlank(text[i])) ++i;
        const std::string key = text.substr(keyBegin, i - keyBegin);
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i >= text.size() || text[i] != '=') return false;  // not a connection string
        ++i;
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i < text.size() && text[i] == '\'') {
            for (++i; i < text.size() && text[i] != '\''; ++i) {
                if (text[i] == '\\') ++i;
            }
            ++i;
        } else {
            while (i < text.size() && !IsBlank(text[i])) ++i;
        }
        if (Lower(key) == "password") return true;
    }
    return false;
}

// Whether a postgresql:// URI holds a password in its user part or query.
bool UriHasPassword(const std::string& text) {
    const std::string lower = Lower(text);
    std::size_t start = std::string::npos;
    for (const char* scheme : {"postgresql://", "postgres://"}) {
        if (lower.rfind(scheme, 0) == 0) start = std::string(scheme).size();
    }
    if (start == std::string::npos) return false;
    const std::size_t authorityEnd = text.find_first_of("/?", start);
    const std::string authority = text.substr(start, authorityEnd == std::string::npos ? authorityEnd : authorityEnd - start);
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos) return true;
    const std::size_t query = text.find('?', start);
    if (query == std::string::npos) return false;
    for (std::size_t p = query + 1; p < text.size();) {
        std::size_t next = text.find('&', p);
        if (next == std::string::npos) next = text.size();
        if (Lower(text.substr(p, next - p)).rfind("password=", 0) == 0) return true;
        p = next + 1;
    }
    return false;
}

}  // namespace

std::vector<ConfigEntry> ReadConfigEntries(const std::string& configuration) {
    std::vector<ConfigEntry> entries;
    std::size_t begin = 0;
    while (begin <= configuration.size()) {
        ConfigEntry entry;
        bool present = false;
        begin = ReadEntry(configuration, begin, entry, present);
        if (present) entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<std::string> ConfigValue(const std::string& configuration, const std::string& key) {
    const std::string wanted = Lower(key);
    for (const ConfigEntry& entry : ReadConfigEntries(configuration)) {
        if (entry.wellFormed && Lower(entry.key) == wanted) return entry.value;
    }
    return std::nullopt;
}

bool HasOpenBrace(const std::string& configuration) {
    for (const ConfigEntry& entry : ReadConfigEntries(configuration)) {
        if (entry.openBrace) return true;
    }
    return false;
}

std::string FormatConfigEntry(const std::string& key, const std::string& value) {
    const bool plain = value.find(';') == std::string::npos && (value.empty() || value.front() != '{') &&
                       (value.empty() || (!IsBlank(value.front()) && !IsBlank(value.back())));
    if (plain) return key + "=" + value;
    std::string braced = key + "={";
    for (const char c : value) {
        braced += c;
        if (c == '}') braced += '}';
    }
    return braced + "}";
}

std::string AppendConfigEntry(const std::string& configuration, const std::string& key, const std::string& value) {
    const std::string entry = FormatConfigEntry(key, value);
    if (Trim(configuration, 0, configuration.size()).empty()) return entry;
    return configuration + ";" + entry;
}

bool HoldsPassword(const std::string& configuration) {
    for (const ConfigEntry& entry : ReadConfigEntries(configuration)) {
        if (Lower(entry.key) == "password" || ConninfoHasPassword(entry.value) || UriHasPassword(entry.value))
            return true;
    }
    return false;
}

}  // namespace kelbo2cli
