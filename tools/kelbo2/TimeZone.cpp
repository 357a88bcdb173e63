/*
 * Turns the bytes of a TZif file into tables of UTC offsets and finds the offset that holds at an
 * instant. Named checks the zone name, reads the file and passes its content to FromZoneFile,
 * where one reader walks the binary blocks and another parses the POSIX rule in the footer. A
 * lookup searches the transition table, or evaluates that rule for instants from the last
 * transition on. Malformed binary content raises std::runtime_error, which Named turns into a
 * UsageError. A TimeZone without rules stands for UTC.
 */
#include "tools/kelbo2/TimeZone.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/Platform.h"
#include "runtime/CivilDate.h"
#include "tools/kelbo2/Environment.h"
#include "tools/kelbo2/Errors.h"
#include "tools/kelbo2/TimeText.h"

namespace kelbo2cli {

namespace {

using runtime::kSecondsPerDay;

// One change of a POSIX rule ("M3.5.0/3", "J60", "59"), with the time of day
// in local time at which it happens.
struct RuleDate {
    char kind = 'M';  // 'M' month.week.day, 'J' day 1..365 without Feb 29, 'N' day 0..365
    // Kind 'M' uses month, week and weekday (0 is Sunday, week 5 the last one in the month); 'J'
    // and 'N' use day.
    int month = 0, week = 0, weekday = 0, day = 0;
    // Seconds from midnight of the day, 02:00 unless the rule says otherwise. It may be negative
    // or exceed a day: "M3.4.4/50" means 50 hours after the start of the fourth Thursday, which is
    // Saturday 02:00.
    std::int64_t time = 2 * 3600;
};

// The POSIX TZ rule at the end of a zoneinfo file, which holds for all times
// after its last transition: "CET-1CEST,M3.5.0,M10.5.0/3".
struct PosixRule {
    std::int64_t standard = 0;  // local minus UTC
    bool hasDaylight = false;
    // Local minus UTC while daylight time holds; read only when hasDaylight is set, as are the two
    // dates.
    std::int64_t daylight = 0;
    RuleDate start, end;
};

// Recursive-descent reader for one rule. It keeps a reference to the text, so the string must
// outlive the reader.
class RuleReader {
public:
    explicit RuleReader(const std::string& text) : m_text(text) {}

    // Answers true only when the whole text was understood. On false the rule may be partly
    // filled, so the caller must discard it.
    bool Read(PosixRule& rule) {
        if (!Name()) return false;
        std::int64_t west = 0;
        if (!Offset(west)) return false;
        // POSIX counts offsets positive to the west, hence the sign change: "CET-1" reads as -3600
        // and gives standard = +3600.
        rule.standard = -west;
        if (AtEnd()) return true;
        if (!Name()) return false;
        rule.hasDaylight = true;
        // Daylight time is one hour ahead unless an offset follows its name:
        // "<+1030>-10:30<+11>-11" gives 37800 and then 39600, not 41400.
        rule.daylight = rule.standard + 3600;
        if (!AtEnd() && Peek() != ',') {
            if (!Offset(west)) return false;
            rule.daylight = -west;
        }
        if (AtEnd()) {
            // No dates: the rule POSIX leaves to the system; the United
            // States' is what systems take.
            rule.start = RuleDate{'M', 3, 2, 0, 0, 2 * 3600};
            rule.end = RuleDate{'M', 11, 1, 0, 0, 2 * 3600};
            return true;
        }
        return Take(',') && Date(rule.start) && Take(',') && Date(rule.end) && AtEnd();
    }

private:
    bool AtEnd() const { return m_pos >= m_text.size(); }
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
    bool Take(char c) {
        if (Peek() != c) return false;
        ++m_pos;
        return true;
    }
    // Stops after maxDigits digits and leaves the rest unread, so an overlong number fails at the
    // next expected character. With at most three digits, value cannot overflow.
    bool Number(int& value, int maxDigits) {
        const std::size_t begin = m_pos;
        value = 0;
        while (!AtEnd() && m_pos - begin < static_cast<std::size_t>(maxDigits) && Peek() >= '0' && Peek() <= '9')
            value = value * 10 + (m_text[m_pos++] - '0');
        return m_pos > begin;
    }
    bool Name() {
        // The quoted form allows names with digits and signs, such as "<-03>3"; without the
        // brackets a digit or sign would end the name and start the offset.
        if (Take('<')) {
            while (!AtEnd() && Peek() != '>') ++m_pos;
            return Take('>');
        }
        const std::size_t begin = m_pos;
        while (!AtEnd() && ((Peek() >= 'A' && Peek() <= 'Z') || (Peek() >= 'a' && Peek() <= 'z'))) ++m_pos;
        return m_pos - begin >= 3;
    }
    // [+-]hh[:mm[:ss]], hours up to 167 as RFC 8536 allows for times.
    bool Offset(std::int64_t& seconds) {
        const bool negative = Take('-');
        if (!negative) Take('+');
        int hours = 0, minutes = 0, secs = 0;
        if (!Number(hours, 3) || hours > 167) return false;
        if (Take(':') && (!Number(minutes, 2) || (Take(':') && !Number(secs, 2)))) return false;
        seconds = (negative ? -1 : 1) * (hours * 3600LL + minutes * 60LL + secs);
        return true;
    }
    bool Date(RuleDate& date) {
        if (Take('M')) {
            date.kind = 'M';
            if (!Number(date.month, 2) || !Take('.') || !Number(date.week, 1) || !Take('.') ||
                !Number(date.weekday, 1) || date.month < 1 || date.month > 12 || date.week < 1 || date.week > 5 ||
                date.weekday > 6)
                return false;
        } else {
            // The 'J' is consumed here when present; a bare number is the zero-based form, for
            // which day 0 is valid.
            date.kind = Take('J') ? 'J' : 'N';
            if (!Number(date.day, 3) || date.day > 365 || (date.kind == 'J' && date.day < 1)) return false;
        }
        date.time = 2 * 3600;
        return !Take('/') || Offset(date.time);
    }

    const std::string& m_text;
    std::size_t m_pos = 0;
};

// The first day (days since 1970) of the change in `year`.
std::int64_t DayOf(const RuleDate& date, std::int64_t year) {
    const std::int64_t january1 = runtime::DaysFromCivil(year, 1, 1);
    // J60 is March 1 in every year: January 1 plus 59 days in a common year, plus 60 in a leap
    // year. The 'N' form below counts February 29, so its day 59 is February 29 in a leap year and
    // March 1 otherwise.
    if (date.kind == 'J') return january1 + date.day - 1 + (runtime::IsLeapYear(year) && date.day >= 60 ? 1 : 0);
    if (date.kind == 'N') return january1 + date.day;
    const std::int64_t first = runtime::DaysFromCivil(year, date.month, 1);
    // 1970-01-01 was a Thursday (weekday 4).
    const std::int64_t firstWeekday = ((first + 4) % 7 + 7) % 7;
    // Finds the first such weekday of the month, then adds whole weeks. For M10.5.0 in 2026,
    // October 1 is a Thursday, so the first Sunday is the 4th; four weeks on would be November 1,
    // and the loop steps back to October 25.
    std::int64_t day = first + (date.weekday - firstWeekday + 7) % 7 + 7 * (date.week - 1);
    while (day >= first + runtime::DaysInMonth(year, date.month)) day -= 7;
    return day;
}

// Works out both changes of the year in UTC and tests which side of them the instant lies on.
std::int64_t PosixOffsetAt(const PosixRule& rule, std::int64_t unixSeconds) {
    if (!rule.hasDaylight) return rule.standard;
    // The year is the local one by standard time: with +01:00, 2026-12-31T23:30:00Z already
    // belongs to 2027.
    const std::int64_t year =
        runtime::CivilFromDays(runtime::SplitUnixSeconds(unixSeconds + rule.standard).days).year;
    // Each change is given on the clock in force just before it, so the start subtracts the
    // standard offset and the end the daylight offset. For "CET-1CEST,M3.5.0,M10.5.0/3", 02:00
    // minus 1 h and 03:00 minus 2 h both give 01:00 UTC.
    const std::int64_t start = DayOf(rule.start, year) * kSecondsPerDay + rule.start.time - rule.standard;
    const std::int64_t end = DayOf(rule.end, year) * kSecondsPerDay + rule.end.time - rule.daylight;
    // In southern zones daylight time starts late in the year and ends early in the next, so start
    // is after end and daylight holds outside the span between them.
    const bool daylight = start < end ? unixSeconds >= start && unixSeconds < end
                                      : unixSeconds < end || unixSeconds >= start;
    return daylight ? rule.daylight : rule.standard;
}

// Reads big-endian numbers one after the other and throws instead of reading past the end. It
// refers to the content, which must outlive it.
class Bytes {
public:
    explicit Bytes(const std::string& content) : m_content(content) {}
    void Need(std::size_t count) const {
        if (m_pos + count > m_content.size()) throw std::runtime_error("the zoneinfo file is cut short");
    }
    std::int64_t Signed(std::size_t width) {
        Need(width);
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) value = value << 8 | static_cast<unsigned char>(m_content[m_pos++]);
        // Extends the sign of narrower numbers: the four bytes FF FF F1 F0 become -3600. Eight
        // bytes fill the value already, and a shift by 64 would be undefined.
        if (width < 8 && (value >> (8 * width - 1)) != 0) value |= ~std::uint64_t{0} << (8 * width);
        return static_cast<std::int64_t>(value);
    }
    void Skip(std::size_t count) {
        Need(count);
        m_pos += count;
    }
    std::string Rest() const { return m_content.substr(m_pos); }

private:
    const std::string& m_content;
    std::size_t m_pos = 0;
};

struct Header {
    char version = 0;
    std::size_t utc = 0, standard = 0, leaps = 0, transitions = 0, types = 0, chars = 0;
};

// `at` must be the position the reader has reached, and must not exceed the content's size, or
// compare would throw std::out_of_range.
Header ReadHeader(Bytes& bytes, const std::string& content, std::size_t at) {
    if (content.compare(at, 4, "TZif") != 0) throw std::runtime_error("the file is no zoneinfo (TZif) file");
    Header header;
    header.version = content.size() > at + 4 ? content[at + 4] : '\0';
    // Passes the magic, the version byte and 15 reserved bytes; six counts of four bytes follow,
    // which makes a header of 44 bytes. The array below has to keep the file's order.
    bytes.Skip(20);
    std::size_t* counts[] = {&header.utc, &header.standard, &header.leaps, &header.transitions, &header.types,
                             &header.chars};
    for (std::size_t* count : counts) *count = static_cast<std::size_t>(bytes.Signed(4) & 0x7FFFFFFF);
    // ZoneOffsetAt takes the first type's offset for instants before the first transition, so at
    // least one must exist.
    if (header.types == 0) throw std::runtime_error("the zoneinfo file has no local time type");
    return header;
}

}  // namespace

// Stands outside the unnamed namespace because TimeZone.h declares it as a member of kelbo2cli.
// transitions and typeAt run in parallel, and every entry of typeAt is a valid index into offsets.
class ZoneRules {
public:
    std::vector<std::int64_t> transitions;
    std::vector<unsigned char> typeAt;  // the type from each transition on
    std::vector<std::int64_t> offsets;  // of each type
    std::optional<PosixRule> after;     // for times after the last transition
};

namespace {

std::unique_ptr<ZoneRules> ParseZoneRules(const std::string& content) {
    Bytes bytes(content);
    Header header = ReadHeader(bytes, content, 0);
    std::size_t width = 4;
    if (header.version >= '2') {
        // The first block has 32-bit times; the second, after it, the full ones.
        bytes.Skip(header.transitions * 5 + header.types * 6 + header.chars + header.leaps * 8 + header.standard +
                   header.utc);
        // This is the same sum as the skip above plus the 44 bytes of the first header. The skip
        // has already thrown if the content ends earlier, so the position lies within it.
        header = ReadHeader(bytes, content, 44 + header.transitions * 5 + header.types * 6 + header.chars +
                                                header.leaps * 8 + header.standard + header.utc);
        width = 8;
    }
    auto pRules = std::make_unique<ZoneRules>();
    for (std::size_t i = 0; i < header.transitions; ++i) pRules->transitions.push_back(bytes.Signed(width));
    for (std::size_t i = 0; i < header.transitions; ++i) {
        // Signed gives a negative number for a byte above 127; the cast restores it, so -56
        // becomes type 200 again.
        const auto type = static_cast<unsigned char>(bytes.Signed(1));
        if (type >= header.types) throw std::runtime_error("the zoneinfo file names a type it does not have");
        pRules->typeAt.push_back(type);
    }
    for (std::size_t i = 0; i < header.types; ++i) {
        pRules->offsets.push_back(bytes.Signed(4));
        // Passes the daylight flag and the name index; only the offset is used.
        bytes.Skip(2);
    }
    bytes.Skip(header.chars + header.leaps * (width + 4) + header.standard + header.utc);
    const std::string footer = bytes.Rest();
    if (width == 8 && footer.size() > 2 && footer[0] == '\n') {
        // The rule stands between two line ends. Without the second one, find gives npos and
        // substr takes everything to the end.
        const std::string text = footer.substr(1, footer.find('\n', 1) - 1);
        PosixRule rule;
        // A rule that cannot be read is no error: `after` stays empty, and the last transition's
        // type then holds for all later times.
        if (!text.empty() && RuleReader(text).Read(rule)) pRules->after = rule;
    }
    return pRules;
}

std::int64_t ZoneOffsetAt(const ZoneRules& rules, std::int64_t unixSeconds) {
    const auto& times = rules.transitions;
    if (times.empty() || unixSeconds < times.front()) {
        if (times.empty() && rules.after) return PosixOffsetAt(*rules.after, unixSeconds);
        return rules.offsets.front();
    }
    if (unixSeconds >= times.back() && rules.after) return PosixOffsetAt(*rules.after, unixSeconds);
    // Finds the first transition later than the instant; the one before it is in force. With
    // transitions at 100 and 200, both 100 and 199 give index 0. The check against front() keeps
    // the index from going below zero, and the search needs ascending times.
    const auto it = std::upper_bound(times.begin(), times.end(), unixSeconds);
    return rules.offsets[rules.typeAt[static_cast<std::size_t>(it - times.begin()) - 1]];
}

}  // namespace

// These are defaulted here, where ZoneRules is complete, since unique_ptr needs the full type to
// delete it. A moved-from zone has no rules and so acts as UTC.
TimeZone::TimeZone() = default;
TimeZone::~TimeZone() = default;
TimeZone::TimeZone(TimeZone&&) noexcept = default;
TimeZone& TimeZone::operator=(TimeZone&&) noexcept = default;

std::string TimeZone::ZoneFolder() {
    if (const auto folder = EnvironmentValue("TZDIR")) return *folder;
#if defined(_WIN32)
    return {};
#else
    return "/usr/share/zoneinfo";
#endif
}

namespace {

// A name of the database: letters, digits and "._+-" in parts joined by '/',
// none of them "." or "..", so that it cannot leave the zoneinfo folder.
bool IsZoneName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.back() == '/') return false;
    std::size_t begin = 0;
    // The last part sets begin to size + 1, which ends the loop: "UTC" has size 3 and leaves begin
    // at 4.
    while (begin <= name.size()) {
        std::size_t end = name.find('/', begin);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(begin, end - begin);
        if (part.empty() || part == "." || part == "..") return false;
        for (const char c : part) {
            // Backslash and colon are not allowed, so '/' is the only separator on Windows too.
            const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                 c == '_' || c == '-' || c == '+' || c == '.';
            if (!allowed) return false;
        }
        begin = end + 1;
    }
    return true;
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
    if (!platform::FileExists(path)) return std::nullopt;
    std::FILE* pFile = platform::OpenFile(path, "rb");
    if (pFile == nullptr) return std::nullopt;
    std::string content;
    char buffer[4096];
    // Keeps at most 1 MiB, 256 full buffers; what lies beyond is left out.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pFile)) > 0 && content.size() < (1u << 20);)
        content.append(buffer, n);
    std::fclose(pFile);
    return content;
}

}  // namespace

TimeZone TimeZone::Named(const std::string& name, const std::string& what) {
    const std::string folder = ZoneFolder();
    if (folder.empty())
        throw UsageError(what + ": Windows keeps no IANA zone data, so this build of kelbo2 reads zones from "
                                "the zoneinfo folder that TZDIR names, and TZDIR is not set");
    // Must come before the path is built, since the parts of the name are joined to the folder as
    // they stand.
    if (!IsZoneName(name))
        throw UsageError(what + ": '" + name + "' is no zone name like Europe/Zurich, America/New_York or UTC");
    std::string path = folder;
    std::size_t begin = 0;
    while (begin <= name.size()) {
        std::size_t end = name.find('/', begin);
        if (end == std::string::npos) end = name.size();
        path = platform::JoinPath(path, name.substr(begin, end - begin));
        begin = end + 1;
    }
    const std::optional<std::string> content = ReadSmallFile(path);
    if (!content) throw UsageError(what + ": there is no zone '" + name + "' in " + folder);
    try {
        return FromZoneFile(*content);
    } catch (const std::runtime_error& e) {
        throw UsageError(what + ": " + path + ": " + e.what());
    }
}

TimeZone TimeZone::FromZoneFile(const std::string& content) {
    TimeZone zone;
    zone.m_pRules = ParseZoneRules(content);
    return zone;
}

std::int64_t TimeZone::OffsetAt(std::int64_t unixSeconds) const {
    return m_pRules ? ZoneOffsetAt(*m_pRules, unixSeconds) : 0;
}

std::string TimeZone::Format(std::int64_t unixSeconds) const {
    // Only a zone without rules is written with "Z"; a zone read from a file takes the form with
    // an offset even where that is zero.
    if (!m_pRules) return FormatIsoTime(unixSeconds);
    return FormatIsoTime(unixSeconds, OffsetAt(unixSeconds));
}

}  // namespace kelbo2cli
