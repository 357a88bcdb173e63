/*
 * Parses the semicolon-separated configuration text in two ways. The strict way, Parse, trims each
 * entry, splits it at the first equals sign and hands it to Apply, which checks the key, refuses
 * repeats and converts the value; CheckBackendKeys then judges the result as a whole. The lenient
 * way, LenientValue, skips malformed entries and fetches a single value, so that the log target
 * and the backend can be learned from a text that Parse would refuse. Both ways share the helpers
 * for trimming and lower case.
 */
#include "adapter/Configuration.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string_view>

#include "runtime/Exception.h"

namespace historian {

namespace {

runtime::String Text(const std::string& utf8) { return runtime::String::FromUtf8(utf8); }

// The blanks are listed here instead of asking the C library, so the result doesn't depend on the
// locale and no byte of a multi-byte UTF-8 character counts as blank.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The result is a view into the caller's text and is valid only as long as that text lives.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Only ASCII letters change; other UTF-8 bytes pass through as they are, which is enough because
// the keys and names compared are all ASCII.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

orvid::LogLevel ParseLogLevel(std::string_view value) {
    static const struct {
        const char* name;
        const char* number;
        orvid::LogLevel level;
    } kLevels[] = {{"error", "1", orvid::LogLevel::Error},
                   {"warning", "2", orvid::LogLevel::Warning},
                   {"information", "3", orvid::LogLevel::Information},
                   {"verbose", "4", orvid::LogLevel::Verbose}};
    // A level matches by its whole name or its single digit, so "WARNING" and "2" both give
    // Warning while "02" is refused.
    const std::string lower = Lower(value);
    for (const auto& entry : kLevels) {
        if (lower == entry.name || lower == entry.number) return entry.level;
    }
    throw runtime::FormatException(Text("The configuration value LogLevel='" + std::string(value) +
                                        "' is not one of Error, Warning, Information, Verbose or 1 to 4."));
}

int ParseBusyTimeout(std::string_view value) {
    std::int64_t milliseconds = 0;
    bool valid = !value.empty() && value.size() <= 10;
    for (const char c : value) {
        valid = valid && c >= '0' && c <= '9';
        milliseconds = milliseconds * 10 + (c - '0');
    }
    // Ten digits can still be too many for an int: 3000000000 passes the checks on length and
    // digits and is refused by this comparison.
    if (!valid || milliseconds > std::numeric_limits<int>::max()) {
        throw runtime::FormatException(Text("The configuration value BusyTimeout='" + std::string(value) +
                                            "' is not a number of milliseconds from 0 to 2147483647."));
    }
    return static_cast<int>(milliseconds);
}

// A size in bytes, with an optional binary suffix K, M or G; at least 1.
std::uint64_t ParseMemoryLimit(std::string_view value) {
    std::uint64_t bytes = 0;
    std::size_t digits = 0;
    bool overflow = false;
    while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') {
        const std::uint64_t digit = static_cast<std::uint64_t>(value[digits] - '0');
        // Tested before the multiplication, because an unsigned product wraps silently. With
        // 1844674407370955161 read so far, a next digit 5 just reaches the 64-bit maximum and is
        // accepted, while 6 sets the flag, which then stays set.
        overflow = overflow || bytes > (UINT64_MAX - digit) / 10;
        bytes = bytes * 10 + digit;
        ++digits;
    }
    const std::string suffix = Lower(Trim(value.substr(digits)));
    unsigned shift = 0;
    if (suffix == "k") shift = 10;
    if (suffix == "m") shift = 20;
    if (suffix == "g") shift = 30;
    // A shift of 0 is right only when there is no suffix; with "5KB" the suffix "kb" matches
    // nothing, leaves the shift at 0 and is refused.
    const bool known = suffix.empty() || shift != 0;
    // The last test keeps the final shift from losing high bits: with G the number may be at most
    // 17179869183. A valid "2G" becomes 2 shifted by 30, or 2147483648 bytes.
    if (digits == 0 || !known || bytes == 0 || overflow || bytes > (UINT64_MAX >> shift)) {
        throw runtime::FormatException(Text("The configuration value MemoryLimit='" + std::string(value) +
                                            "' is not a size of at least 1 byte, such as 500000000, 512M or 2G."));
    }
    return bytes << shift;
}

Configuration::Backend ParseBackendName(std::string_view value) {
    const std::string lower = Lower(value);
    if (lower == "historian") return Configuration::Backend::Historian;
    if (lower == "scenario") return Configuration::Backend::Scenario;
    throw runtime::FormatException(Text("The configuration value Backend='" + std::string(value) +
                                        "' is not one of Historian or Scenario."));
}

// Records one entry; `seen` marks the keys given so far, to refuse repeats.
void Apply(Configuration& rConfiguration, std::string_view key, std::string_view value, unsigned& rSeen) {
    static const char* const kKeys[] = {"database", "log", "loglevel", "busytimeout", "memorylimit", "backend", "file"};
    const std::string lower = Lower(key);
    unsigned bit = 0;
    for (unsigned i = 0; i < std::size(kKeys); ++i) {
        // The key's place in kKeys decides its bit: "loglevel" at index 2 gives 4. The tests at
        // the end of this function rely on these numbers, so a new key belongs at the end of the
        // table, with its own test below.
        if (lower == kKeys[i]) bit = 1u << i;
    }
    if (bit == 0) {
        throw runtime::ArgumentException(Text("Unknown configuration key '" + std::string(key) +
                                              "'; the keys are Backend, Database, File, Log, LogLevel, BusyTimeout and "
                                              "MemoryLimit."));
    }
    if ((rSeen & bit) != 0) {
        throw runtime::ArgumentException(Text("The configuration key '" + std::string(key) + "' is given twice."));
    }
    rSeen |= bit;
    if (value.empty()) {
        throw runtime::FormatException(Text("The configuration key '" + std::string(key) + "' has an empty value."));
    }
    if (bit == 1) rConfiguration.databasePath = std::string(value);
    if (bit == 2) rConfiguration.logPath = std::string(value);
    if (bit == 4) rConfiguration.logLevel = ParseLogLevel(value);
    if (bit == 8) rConfiguration.busyTimeoutMilliseconds = ParseBusyTimeout(value);
    if (bit == 16) rConfiguration.memoryLimit = ParseMemoryLimit(value);
    if (bit == 32) rConfiguration.backend = ParseBackendName(value);
    if (bit == 64) rConfiguration.scenarioPath = std::string(value);
}

// The value of the first well-formed entry of the key (lower case), or empty.
std::string LenientValue(const runtime::String& text, std::string_view wanted) {
    const std::string utf8 = text.ToUtf8();
    std::size_t begin = 0;
    // The comparison includes the size so that an empty text or a trailing semicolon yields one
    // last empty entry; after it begin is size + 1 and the loop ends.
    while (begin <= utf8.size()) {
        std::size_t end = utf8.find(';', begin);
        if (end == std::string::npos) end = utf8.size();
        const std::string_view entry = std::string_view(utf8).substr(begin, end - begin);
        begin = end + 1;
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view value = Trim(entry.substr(equals + 1));
        // An empty value doesn't end the search: "Log=;Log=a.txt" gives a.txt here, although Parse
        // refuses that text. The value is copied because the view points into a local string.
        if (Lower(Trim(entry.substr(0, equals))) == wanted && !value.empty()) return std::string(value);
    }
    return std::string();
}

// Each backend has its own file key and refuses the other's.
void CheckBackendKeys(const Configuration& configuration) {
    const bool scenario = configuration.backend == Configuration::Backend::Scenario;
    // A key of the other backend is reported before a missing one, so
    // "Backend=Scenario;Database=x" is told that Database doesn't fit, not that File is absent.
    if (scenario ? !configuration.databasePath.empty() : !configuration.scenarioPath.empty()) {
        throw runtime::ArgumentException(runtime::String(
            scenario ? u"The configuration key Database is for the historian; Backend=Scenario reads File."
                     : u"The configuration key File is for Backend=Scenario; the historian reads Database."));
    }
    // An empty path can only mean that the key was not given, since Apply refuses empty values.
    if (scenario && configuration.scenarioPath.empty()) {
        throw runtime::ArgumentException(
            runtime::String(u"The configuration has no File key; File=FILE names the scenario file."));
    }
    if (!scenario && configuration.databasePath.empty()) {
        throw runtime::ArgumentException(
            runtime::String(u"The configuration has no Database key; Database=FILE names the historian file."));
    }
}

}  // namespace

Configuration Configuration::ParseLogTarget(const runtime::String& text) {
    Configuration configuration;
    configuration.logPath = LenientValue(text, "log");
    return configuration;
}

Configuration::Backend Configuration::ParseBackend(const runtime::String& text) {
    // A missing or unknown name falls back to Historian without complaint; the strict parse is
    // what refuses an unknown name.
    return Lower(LenientValue(text, "backend")) == "scenario" ? Backend::Scenario : Backend::Historian;
}

Configuration Configuration::Parse(const runtime::String& text) {
    // Null is told apart from an empty text, which has no entries and so fails later for want of a
    // Database key.
    if (text.IsNull()) throw runtime::ArgumentNullException(runtime::String(u"The configuration string is null."));
    const std::string utf8 = text.ToUtf8();
    Configuration configuration;
    unsigned seen = 0;
    std::size_t begin = 0;
    while (begin <= utf8.size()) {
        std::size_t end = utf8.find(';', begin);
        if (end == std::string::npos) end = utf8.size();
        const std::string_view entry = Trim(std::string_view(utf8).substr(begin, end - begin));
        begin = end + 1;
        if (entry.empty()) continue;
        // The first equals sign splits the entry, so a value may itself contain more of them.
        const std::size_t equals = entry.find('=');
        const std::string_view key = equals == std::string_view::npos ? std::string_view() : Trim(entry.substr(0, equals));
        // Catches both "abc" and "=abc". Past this point equals is a real position, so equals + 1
        // below can't wrap around.
        if (key.empty()) {
            throw runtime::FormatException(Text("The configuration entry '" + std::string(entry) +
                                                "' is not of the form key=value."));
        }
        Apply(configuration, key, Trim(entry.substr(equals + 1)), seen);
    }
    // Must wait until all entries are read, because Backend may come after the file key that it
    // governs, as in "File=a;Backend=Scenario".
    CheckBackendKeys(configuration);
    return configuration;
}

}  // namespace historian
