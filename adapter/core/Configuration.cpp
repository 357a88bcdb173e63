/*
 * Turns the "key=value;..." text into a Configuration. ReadEntries cuts the text into entries that
 * carry their own fault, Apply checks each value and marks its key in a bit set, and
 * CheckBackendKeys judges that set once all entries are in. Parse is strict and throws at the
 * first problem, while ParseLogTarget and ParseBackend use the same reader but pass over faulty
 * entries. ReadEntries must run before a message quotes the input, because it registers the
 * passwords that Text masks.
 */
#include "adapter/core/Configuration.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string_view>
#include <thread>
#include <vector>

#include "runtime/Exception.h"
#include "adapter/core/SecretMask.h"

namespace historian {

namespace {

// Messages that quote the input are built through here, so that masking happens before the text
// leaves as an exception. The fixed messages of CheckBackendKeys quote nothing and do without it.
runtime::String Text(const std::string& utf8) { return runtime::String::FromUtf8(MaskSecrets(utf8)); }

// Compares characters directly, because isspace depends on the locale and is undefined for the
// negative char values that UTF-8 bytes can have.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The result is a view into the caller's text and lives no longer than that; ReadEntry copies it
// into strings.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Changes ASCII letters only. The bytes of a multi-byte UTF-8 character lie outside A to Z and
// pass through unchanged.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// One "key=value" entry as written.  `fault` names what is wrong with it, if
// anything; the value of a braced entry is already unquoted.
struct Entry {
    std::string text;
    std::string key;
    std::string value;
    std::string fault;
};

// Reads a braced value from `at`, which is its opening brace; returns the
// position after the closing brace, or npos when there is none.
std::size_t ReadBraced(const std::string& text, std::size_t at, std::string& rValue) {
    // For "{a}}b}" read from position 0, the doubled brace yields one "}", the value becomes "a}b"
    // and the result is 6, just past the last brace.
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] != '}') {
            rValue += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '}') {
            rValue += '}';
            ++i;
        } else {
            return i + 1;
        }
    }
    // rValue already holds the rest of the text here; the caller marks the entry as faulty, so
    // that value is not used.
    return std::string::npos;
}

// Reads the entry that starts at `begin` and returns where the next begins.
std::size_t ReadEntry(const std::string& text, std::size_t begin, Entry& rEntry) {
    std::size_t end = text.find(';', begin);
    const std::size_t equals = text.find('=', begin);
    // The "=" must belong to this entry. In "abc;Log=x" the first "=" comes after the ";", so
    // "abc" is reported by itself instead of becoming part of a key.
    if (equals == std::string::npos || (end != std::string::npos && equals > end)) {
        if (end == std::string::npos) end = text.size();
        rEntry.text = std::string(Trim(std::string_view(text).substr(begin, end - begin)));
        // A blank stretch, as between two semicolons, gets no fault and no text, which is how
        // ReadEntries knows to drop it.
        if (!rEntry.text.empty()) rEntry.fault = "is not of the form key=value";
        return end + 1;
    }
    // The key may come out empty, as for "=x". That is not marked as a fault here; Parse refuses
    // it.
    rEntry.key = std::string(Trim(std::string_view(text).substr(begin, equals - begin)));
    std::size_t valueBegin = equals + 1;
    while (valueBegin < text.size() && IsBlank(text[valueBegin])) ++valueBegin;
    // Only a brace that is the first character after the blanks opens a braced value; one further
    // on is an ordinary character.
    if (valueBegin < text.size() && text[valueBegin] == '{') {
        const std::size_t close = ReadBraced(text, valueBegin, rEntry.value);
        if (close == std::string::npos) {
            rEntry.text = std::string(Trim(std::string_view(text).substr(begin)));
            rEntry.fault = "has a '{' without its closing '}'";
            // Where the value should have ended is unknown, so the whole rest of the text belongs
            // to this entry and the reading stops.
            return text.size() + 1;
        }
        // The ";" found at the start may lie inside the braces, so the search is repeated from the
        // closing one. In "Connection={a;b};Log=x" the first find gives 13, but the entry ends at
        // 16.
        end = text.find(';', close);
        if (end == std::string::npos) end = text.size();
        rEntry.text = std::string(Trim(std::string_view(text).substr(begin, end - begin)));
        if (!Trim(std::string_view(text).substr(close, end - close)).empty()) {
            rEntry.fault = "has text after its closing '}'";
        }
        return end + 1;
    }
    if (end == std::string::npos) end = text.size();
    rEntry.text = std::string(Trim(std::string_view(text).substr(begin, end - begin)));
    // The skip over blanks stops at a ";", so valueBegin is at most end and the length cannot
    // wrap. Further "=" signs stay in the value: "Connection=host=a" gives "host=a".
    rEntry.value = std::string(Trim(std::string_view(text).substr(valueBegin, end - valueBegin)));
    return end + 1;
}

std::vector<Entry> ReadEntries(const std::string& text) {
    // Every later message is masked with this text's passwords, also one
    // that quotes a piece of a password without its keyword (libpq's).
    RememberSecrets(text);
    std::vector<Entry> entries;
    std::size_t begin = 0;
    // ReadEntry returns one past the size after the last entry, which ends the loop. A begin equal
    // to the size, as after a trailing ";", is still a valid substr position and yields an empty
    // entry.
    while (begin <= text.size()) {
        Entry entry;
        begin = ReadEntry(text, begin, entry);
        if (!entry.text.empty()) entries.push_back(std::move(entry));
    }
    return entries;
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
    const std::string lower = Lower(value);
    // The number is compared as text, so "3" is accepted but "03" is not.
    for (const auto& entry : kLevels) {
        if (lower == entry.name || lower == entry.number) return entry.level;
    }
    throw runtime::FormatException(Text("The configuration value LogLevel='" + std::string(value) +
                                        "' is not one of Error, Warning, Information, Verbose or 1 to 4."));
}

// A whole number from `least` to `most`, in decimal digits alone; anything
// else is refused naming the key and the range, without ever reading more
// digits than the range can hold.
int ParseWholeNumber(const char* key, std::string_view value, std::int64_t least, std::int64_t most,
                     const char* unit) {
    std::int64_t number = 0;
    bool valid = !value.empty();
    for (const char c : value) {
        // Testing the number before each further digit keeps it at or below most * 10 + 9, which
        // cannot overflow 64 bits for the limits used here. With a limit of 64, "999" stops at its
        // third digit because 99 is already too large. Leading zeros are accepted.
        valid = valid && c >= '0' && c <= '9' && number <= most;
        if (!valid) break;
        number = number * 10 + (c - '0');
    }
    if (!valid || number < least || number > most) {
        throw runtime::FormatException(Text("The configuration value " + std::string(key) + "='" + std::string(value) +
                                            "' is not a number of " + unit + " from " + std::to_string(least) +
                                            " to " + std::to_string(most) + "."));
    }
    // The cast loses nothing as long as callers pass bounds that fit an int, as the ones in Apply
    // do.
    return static_cast<int>(number);
}

// A size in bytes, with an optional binary suffix K, M or G; at least 1.
std::uint64_t ParseMemoryLimit(std::string_view value) {
    std::uint64_t bytes = 0;
    std::size_t digits = 0;
    bool overflow = false;
    while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') {
        const std::uint64_t digit = static_cast<std::uint64_t>(value[digits] - '0');
        // bytes * 10 + digit fits exactly when bytes is at most (UINT64_MAX - digit) / 10. The
        // flag stays set once raised, since a wrapped value could look small again after more
        // digits.
        overflow = overflow || bytes > (UINT64_MAX - digit) / 10;
        bytes = bytes * 10 + digit;
        ++digits;
    }
    // Blanks between the number and the suffix are allowed, so "512 M" equals "512M".
    const std::string suffix = Lower(Trim(value.substr(digits)));
    unsigned shift = 0;
    if (suffix == "k") shift = 10;
    if (suffix == "m") shift = 20;
    if (suffix == "g") shift = 30;
    // A shift of 0 together with a non-empty suffix means that none of the three letters matched.
    const bool known = suffix.empty() || shift != 0;
    // The last test refuses a number whose upper bits the shift would push out; with G the largest
    // is 17179869183. "2G" passes and becomes 2 << 30 = 2147483648.
    if (digits == 0 || !known || bytes == 0 || overflow || bytes > (UINT64_MAX >> shift)) {
        throw runtime::FormatException(Text("The configuration value MemoryLimit='" + std::string(value) +
                                            "' is not a size of at least 1 byte, such as 500000000, 512M or 2G."));
    }
    return bytes << shift;
}

using Backend = Configuration::Backend;

// Leaves rBackend untouched when the name is unknown. ParseBackend relies on this to keep its
// default or an earlier match.
bool ParseBackendName(std::string_view value, Backend& rBackend) {
    const std::string lower = Lower(value);
    if (lower == "historian") rBackend = Backend::Sqlite;
    else if (lower == "scenario") rBackend = Backend::Scenario;
    else if (lower == "postgresql") rBackend = Backend::PostgreSQL;
    else return false;
    return true;
}

// The strict form for Parse: an unknown name throws, where ParseBackend quietly keeps what it has.
Backend ParseBackendValue(std::string_view value) {
    Backend backend = Backend::Sqlite;
    if (!ParseBackendName(value, backend)) {
        throw runtime::FormatException(Text("The configuration value Backend='" + std::string(value) +
                                            "' is not one of Historian, Scenario or PostgreSQL."));
    }
    return backend;
}

// The position in this list decides the bit: entry i belongs to the constant 1 << i below, so
// "backend" at index 5 is kBackend = 32. A new key must be added at the same place in both, and in
// lower case, since Apply looks it up that way.
constexpr const char* kKeys[] = {"database", "log",        "loglevel", "busytimeout",   "memorylimit", "backend",
                                 "file",     "connection", "sessions", "parallelreads", "readtimeout", "maxstandbylag",
                                 "preparedstatements"};
constexpr unsigned kDatabase = 1, kLog = 2, kLogLevel = 4, kBusyTimeout = 8, kMemoryLimit = 16, kBackend = 32,
                   kFile = 64, kConnection = 128, kSessions = 256, kParallelReads = 512, kReadTimeout = 1024,
                   kMaxStandbyLag = 2048, kPreparedStatements = 4096;
// 2147483 seconds are 2147483000 milliseconds, still below 2147483647; one second more would
// exceed it.
constexpr std::int64_t kMostSeconds = 2147483;  // what a millisecond count in 32 bits holds

// Records one entry; `seen` marks the keys given so far, to refuse repeats.
void Apply(Configuration& rConfiguration, const std::string& key, const std::string& value, unsigned& rSeen) {
    const std::string lower = Lower(key);
    unsigned bit = 0;
    for (unsigned i = 0; i < std::size(kKeys); ++i) {
        if (lower == kKeys[i]) bit = 1u << i;
    }
    if (bit == 0) {
        throw runtime::ArgumentException(
            Text("Unknown configuration key '" + key +
                 "'; the keys are Backend, Database, File, Connection, Log, LogLevel, BusyTimeout, "
                 "MemoryLimit, Sessions, ParallelReads, ReadTimeout, MaxStandbyLag and PreparedStatements."));
    }
    // The check is on the bit, not the spelling, so "Log=a;LOG=b" is refused as a repeat.
    if ((rSeen & bit) != 0) throw runtime::ArgumentException(Text("The configuration key '" + key + "' is given twice."));
    rSeen |= bit;
    // Applies to every key, also to "Log={}". An empty logPath after Parse therefore means that
    // the key was not given.
    if (value.empty()) throw runtime::FormatException(Text("The configuration key '" + key + "' has an empty value."));
    if (bit == kDatabase) rConfiguration.databasePath = value;
    if (bit == kLog) rConfiguration.logPath = value;
    if (bit == kLogLevel) rConfiguration.logLevel = ParseLogLevel(value);
    if (bit == kBusyTimeout) {
        rConfiguration.busyTimeoutMilliseconds =
            ParseWholeNumber("BusyTimeout", value, 0, std::numeric_limits<int>::max(), "milliseconds");
    }
    // Starts at 1 because 0 in the field stands for the number of processors and is reached only
    // by leaving the key out.
    if (bit == kSessions) rConfiguration.sessions = ParseWholeNumber("Sessions", value, 1, Configuration::kMostSessions, "sessions");
    if (bit == kParallelReads) {
        rConfiguration.parallelReads = ParseWholeNumber("ParallelReads", value, 0, Configuration::kMostSessions, "sessions");
    }
    if (bit == kReadTimeout) rConfiguration.readTimeoutSeconds = ParseWholeNumber("ReadTimeout", value, 0, kMostSeconds, "seconds");
    if (bit == kMaxStandbyLag) {
        // 0 is refused here because the field uses it for "no bound".
        rConfiguration.maxStandbyLagSeconds = ParseWholeNumber("MaxStandbyLag", value, 1, kMostSeconds, "seconds");
    }
    if (bit == kPreparedStatements) {
        const std::string choice = Lower(value);
        if (choice != "on" && choice != "off") {
            throw runtime::FormatException(
                Text("The configuration value PreparedStatements='" + value + "' is not On or Off."));
        }
        rConfiguration.preparedStatements = choice == "on";
    }
    if (bit == kMemoryLimit) rConfiguration.memoryLimit = ParseMemoryLimit(value);
    if (bit == kBackend) rConfiguration.backend = ParseBackendValue(value);
    if (bit == kFile) rConfiguration.scenarioPath = value;
    if (bit == kConnection) rConfiguration.connection = value;
}

// Each backend has its own place key and refuses the others'.
struct PlaceKey {
    Backend backend;
    unsigned bit;
    const char16_t* missing;  // the message when it is not given
    const char16_t* foreign;  // the message when another backend's is given
};

constexpr PlaceKey kPlaceKeys[] = {
    {Backend::Sqlite, kDatabase,
     u"The configuration has no Database key; Database=FILE names the historian file.",
     u"The configuration key Database is for the historian; the backend chosen reads another key."},
    {Backend::Scenario, kFile, u"The configuration has no File key; File=FILE names the scenario file.",
     u"The configuration key File is for Backend=Scenario."},
    {Backend::PostgreSQL, kConnection,
     u"The configuration has no Connection key; Backend=PostgreSQL needs Connection=<libpq connection string>.",
     u"The configuration key Connection is for Backend=PostgreSQL."},
};

// Works from the keys seen rather than the field values, so a key that does not fit the backend is
// refused even when its value equals the default.
void CheckBackendKeys(const Configuration& configuration, unsigned seen) {
    // With "Backend=Scenario;Database=a" the first row already throws about the foreign Database
    // key, before the missing File key is noticed.
    for (const PlaceKey& key : kPlaceKeys) {
        const bool given = (seen & key.bit) != 0;
        if (key.backend == configuration.backend && !given) throw runtime::ArgumentException(runtime::String(key.missing));
        if (key.backend != configuration.backend && given) throw runtime::ArgumentException(runtime::String(key.foreign));
    }
    if (configuration.backend == Backend::PostgreSQL && (seen & kBusyTimeout) != 0) {
        throw runtime::ArgumentException(runtime::String(
            u"The configuration key BusyTimeout is for a historian file; a server's timeouts go in Connection."));
    }
    if (configuration.backend != Backend::PostgreSQL &&
        (seen & (kReadTimeout | kMaxStandbyLag | kPreparedStatements)) != 0) {
        throw runtime::ArgumentException(runtime::String(
            u"The configuration keys ReadTimeout, MaxStandbyLag and PreparedStatements are for Backend=PostgreSQL."));
    }
}

}  // namespace

int Configuration::SessionLimit() const noexcept {
    if (sessions > 0) return sessions;
    // The standard library returns 0 when it cannot tell the number of processors; one session is
    // then assumed.
    const unsigned processors = std::thread::hardware_concurrency();
    if (processors == 0) return 1;
    // Compared as unsigned before the cast. A machine with 128 processors gets 64 sessions.
    return processors > static_cast<unsigned>(kMostSessions) ? kMostSessions : static_cast<int>(processors);
}

Configuration Configuration::ParseLogTarget(const runtime::String& text) {
    Configuration configuration;
    for (const Entry& entry : ReadEntries(text.ToUtf8())) {
        // The first non-empty Log wins, although Parse would refuse a second one. The other fields
        // keep their defaults. A brace left open before the Log entry swallows it, and the path
        // stays empty, meaning standard error.
        if (entry.fault.empty() && Lower(entry.key) == "log" && configuration.logPath.empty()) {
            configuration.logPath = entry.value;
        }
    }
    return configuration;
}

Configuration::Backend Configuration::ParseBackend(const runtime::String& text) noexcept {
    Backend backend = Backend::Sqlite;
    try {
        for (const Entry& entry : ReadEntries(text.ToUtf8())) {
            // The last recognised name wins and unknown ones are skipped:
            // "Backend=x;Backend=Scenario" gives Scenario. Parse later refuses such a text.
            if (entry.fault.empty() && Lower(entry.key) == "backend") ParseBackendName(entry.value, backend);
        }
    } catch (...) {
    }
    return backend;
}

Configuration Configuration::Parse(const runtime::String& text) {
    if (text.IsNull()) throw runtime::ArgumentNullException(runtime::String(u"The configuration string is null."));
    Configuration configuration;
    unsigned seen = 0;
    for (const Entry& entry : ReadEntries(text.ToUtf8())) {
        // ReadEntry does not mark an empty key as a fault, so it is caught here, before Apply
        // would call it an unknown key.
        if (entry.fault.empty() && entry.key.empty()) {
            throw runtime::FormatException(Text("The configuration entry '" + entry.text +
                                                "' is not of the form key=value."));
        }
        if (!entry.fault.empty()) {
            throw runtime::FormatException(Text("The configuration entry '" + entry.text + "' " + entry.fault + "."));
        }
        Apply(configuration, entry.key, entry.value, seen);
    }
    // Has to wait for the end of the loop, because Backend may follow its place key, as in
    // "File=a;Backend=Scenario".
    CheckBackendKeys(configuration, seen);
    return configuration;
}

}  // namespace historian
