// A configuration string read by the access library module's own rules:
// "key=value" entries separated by ';', keys case-insensitive, blanks around
// keys and values ignored, and a value that starts with '{' running to its
// closing '}' (written "}}" inside), so that it may hold ';' and '='.
// Everything in kelbo2 that looks into a configuration reads it through here.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelbo2cli {

struct ConfigEntry {
    std::string key;    // as written, blanks removed
    std::string value;  // blanks removed; a braced value without its braces and with "}}" as '}'
    bool wellFormed = true;  // false for text that is no key=value, or a brace left open or followed by text
    bool openBrace = false;  // a braced value without its closing '}': it runs to the end
};

// The entries in order; empty stretches between ';' are left out.
std::vector<ConfigEntry> ReadConfigEntries(const std::string& configuration);

// The value of the first well-formed entry whose key is `key` (any case), as
// the module finds it.
std::optional<std::string> ConfigValue(const std::string& configuration, const std::string& key);

// Whether a brace is left open: anything appended would fall inside it.
bool HasOpenBrace(const std::string& configuration);

// One entry "Key=value", the value in braces when it would otherwise not
// read back as it is (a ';', a leading '{' or blanks at its ends).
std::string FormatConfigEntry(const std::string& key, const std::string& value);

// The configuration with one more entry at its end.
std::string AppendConfigEntry(const std::string& configuration, const std::string& key, const std::string& value);

// Whether the configuration carries a password: a Password entry, or one
// inside a value given as a libpq connection string ("password=...") or URI
// ("postgresql://user:secret@host", "?password=...").
bool HoldsPassword(const std::string& configuration);

}  // namespace kelbo2cli
