// The times and intervals kelbo2 reads, as tables of accepted and refused
// texts, and the zones it shows times in.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tools/kelbo2/Errors.h"
#include "tools/kelbo2/TimeText.h"
#include "tools/kelbo2/TimeZone.h"

namespace kelbo2cli {
namespace {

// Checks that texts for times and durations become exact counts of seconds, or are refused with a
// UsageError that gives the expected reason. Relative times are measured from the fixed kNow, so
// results do not depend on the clock. Refused texts run inside Refusal, which turns the exception
// into a string to compare. One zone test builds small zone files in memory through
// ZoneFileWithRule, while the other needs the system's zone database.
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kNov30 = 1795996800;  // 2026-11-30T00:00:00Z
constexpr std::int64_t kNow = kNov30 + 12 * 3600;

// The message of the UsageError that `f` throws, or "" when it throws none.
template <class F>
std::string Refusal(F&& f) {
    // Only UsageError is caught. An exception of another type leaves Refusal and makes the running
    // test fail instead of passing for a refusal.
    try {
        f();
    } catch (const UsageError& e) {
        return e.what();
    }
    return {};
}

// The offset is subtracted from the written time: 05:30 at -04:30 is 10:00 UTC, and 00:30 on 1
// December at +01:00 is 23:30 on 30 November. A zero fraction is accepted after a dot or a comma.
// A number without a unit counts seconds, so now-90 is kNow - 90.
TEST(TimeText, AcceptsIsoWithZoneOrOffsetAndTimesRelativeToNow) {
    const struct {
        const char* text;
        std::int64_t seconds;
    } cases[] = {
        {"2026-11-30T10:00:00Z", kNov30 + 10 * 3600},
        {"2026-11-30T10:00:00.000Z", kNov30 + 10 * 3600},  // as OrvidAccess.Config.exe prints times
        {"2026-11-30T10:00:00,000Z", kNov30 + 10 * 3600},
        {"2026-11-30 10:00:00Z", kNov30 + 10 * 3600},
        {"2026-11-30t10:00:00z", kNov30 + 10 * 3600},
        {"2026-11-30T10:00Z", kNov30 + 10 * 3600},
        {"2026-11-30T11:00:00+01:00", kNov30 + 10 * 3600},
        {"2026-11-30T11:00:00+0100", kNov30 + 10 * 3600},
        {"2026-11-30 11:00+01", kNov30 + 10 * 3600},
        {"2026-11-30T05:30:00-04:30", kNov30 + 10 * 3600},
        {"2026-11-30T10:00:00-00:00", kNov30 + 10 * 3600},
        {"2026-12-01T00:30:00+01:00", kNov30 + 23 * 3600 + 1800},  // the day before in UTC
        {"2026-11-30T00:00:00+14:00", kNov30 - 14 * 3600},
        {"1970-01-01T00:00:00Z", 0},
        {"1970-01-01T01:00:00+01:00", 0},
        {"2038-01-19T03:14:07Z", 2147483647},
        {"2000-02-29T00:00:00Z", 951782400},  // leap day of a century leap year
        {"now", kNow},
        {"now-1d", kNow - kDay},
        {"now-30min", kNow - 1800},
        {"now-30m", kNow - 1800},
        {"now+2h", kNow + 7200},
        {"now-1.5h", kNow - 5400},
        {"now-90", kNow - 90},
        {"now+1w", kNow + 7 * kDay},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseTime(c.text, "--start", kNow), c.seconds) << c.text;
    }
}

// A fraction is refused for its value, not its presence: .000Z passes in the test above, .5Z does
// not. A well-formed time that lacks only its zone gets advice to add one instead of the general
// message. Case matters in units, as now-30m means minutes but now-1M months.
TEST(TimeText, RefusesTimesWithoutAZoneOrBeyondWholeSecondsWithTheReason) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"2026-11-30T10:00:00", "'2026-11-30T10:00:00' has no zone: add Z for UTC or an offset, as in "
                                "2026-11-30T10:00:00Z or 2026-11-30T10:00:00+01:00 (kelbo2 does not guess a zone)"},
        {"2026-11-30 10:00", "has no zone: add Z"},
        {"2026-11-30", "has no zone: add Z for UTC or an offset, as in 2026-11-30T00:00:00Z"},
        {"2026-11-30T10:00:00.5Z", "'2026-11-30T10:00:00.5Z' is not a whole second: the plug-in's interface "
                                   "carries whole seconds"},
        {"2026-11-30T10:00:00.000001+01:00", "is not a whole second"},
        {"2026-11-30T10:00:00.Z", "is not a time like 2026-11-30T12:00:00Z"},
        {"2026-11-30T24:00:00Z", "is not a time like"},
        {"2026-11-30T12:60Z", "is not a time like"},
        {"2026-11-30T12:00:60Z", "is not a time like"},
        {"2026-02-29T00:00Z", "is not a time like"},
        {"2026-13-01T00:00Z", "is not a time like"},
        {"2026-11-31T00:00Z", "is not a time like"},
        {"2026-11-30T10Z", "is not a time like"},
        {"2026-11-30T10:00:00+1:00", "is not a time like"},
        {"2026-11-30T10:00:00+01:0", "is not a time like"},
        {"2026-11-30T10:00:00+24:00", "is not a time like"},
        {"2026-11-30T10:00:00 Z", "is not a time like"},
        {"2026-11-30T10:00:00ZZ", "is not a time like"},
        {"1795996800", "is not a time like"},
        {"26-11-30T00:00Z", "is not a time like"},
        {"", "is not a time like"},
        {"yesterday", "is not a time like"},
        {"nowish", "is not a time like"},
        {"now-", "'now-': '' is not a duration like"},
        {"now-1M", "'now-1M': '1M' counts months or years, which have no fixed length"},
        {"now-1y", "counts months or years"},
        {"now-0.5s", "is not a whole number of seconds"},
    };
    for (const auto& c : cases) {
        const std::string message = Refusal([&] { ParseTime(c.text, "--start", kNow); });
        // With position 0, rfind can match only at the start, so the message must open with the
        // option's name. This also fails when nothing was thrown, because Refusal then returns an
        // empty string.
        EXPECT_EQ(message.rfind("--start: ", 0), 0u) << c.text << ": " << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.text << ": " << message;
    }
}

TEST(TimeText, TheInterfaceCarriesOnlyItsThirtyTwoBitRange) {
    const std::string range = "lies outside the interface's 32-bit seconds, 1970-01-01T00:00:00Z to "
                              "2038-01-19T03:14:07Z";
    EXPECT_EQ(ToInterfaceTime(0, "--start"), 0);
    EXPECT_EQ(ToInterfaceTime(2147483647, "--start"), 2147483647);
    // The first two are both -1, and the third is one past the maximum. In the last, 1000 weeks
    // are 604800000 seconds, within the limit for a duration, but added to kNow they make
    // 2400840000, which is past 2147483647.
    for (const char* text : {"1969-12-31T23:59:59Z", "1970-01-01T00:59:59+01:00", "2038-01-19T03:14:08Z", "now+1000w"}) {
        const std::string message =
            Refusal([&] { ToInterfaceTime(ParseTime(text, "--end", kNow), "--end"); });
        EXPECT_NE(message.find(range), std::string::npos) << text << ": " << message;
    }
}

// Without an offset the text ends in Z, while an explicit offset of 0 gives +00:00. The offset
// moves the clock time shown, not the instant. Seconds of the offset appear when it has some: 2048
// gives +00:34:08.
TEST(TimeText, FormatsUtcAndLocalTimesWithTheirOffset) {
    EXPECT_EQ(FormatIsoTime(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(FormatIsoTime(2147483648LL), "2038-01-19T03:14:08Z");  // batch lists carry 64-bit times
    EXPECT_EQ(FormatIsoTime(-86400), "1969-12-31T00:00:00Z");
    EXPECT_EQ(FormatIsoTime(kNov30, 3600), "2026-11-30T01:00:00+01:00");
    EXPECT_EQ(FormatIsoTime(kNov30, -4 * 3600 - 1800), "2026-11-29T19:30:00-04:30");
    EXPECT_EQ(FormatIsoTime(kNov30, 0), "2026-11-30T00:00:00+00:00");
    EXPECT_EQ(FormatIsoTime(0, 34 * 60 + 8), "1970-01-01T00:34:08+00:34:08");
    // What is shown reads back as the same instant.
    for (const std::int64_t offset : {0LL, 3600LL, -9 * 3600LL, 5 * 3600 + 1800LL}) {
        EXPECT_EQ(ParseTime(FormatIsoTime(kNow, offset), "--start", 0), kNow) << offset;
    }
}

// A fraction is fine when the result is whole: 1.25m is 75 seconds. The largest whole number of
// days is 24855, or 2147472000 seconds; one more passes the limit of 2147483647.
TEST(Intervals, AcceptOneVocabularyOfUnitsAndWholeSeconds) {
    const struct {
        const char* text;
        std::int64_t seconds;
    } cases[] = {
        {"0", 0},          {"90", 90},           {"90s", 90},          {"30min", 1800},
        {"30m", 1800},     {"1h", 3600},         {"1.5h", 5400},       {"0.5min", 30},
        {"1.25m", 75},     {"1d", kDay},         {"2w", 14 * kDay},    {"0s", 0},
        {"1.000h", 3600},  {"2147483647", 2147483647}, {"2147483647s", 2147483647}, {"24855d", 24855 * kDay},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseDuration(c.text, "--interval"), c.seconds) << c.text;
}

// The fraction check does not round: 1.0000000001h is only 0.00000036 seconds over an hour and is
// still refused. The 20-digit number does not fit in 64 bits and must get the limit's message, not
// a wrapped value.
TEST(Intervals, RefuseCalendarUnitsFractionsAndOtherFormsWithTheReason) {
    const std::string forms = "is not a duration like 90, 90s, 30min, 1.5h, 1d or 2w (units s, min or m, h, d and w)";
    const std::string calendar = "counts months or years, which have no fixed length: give days (d) or weeks (w)";
    const std::string fraction = "is not a whole number of seconds";
    const std::string tooLong = "is longer than the limit of 2147483647 seconds (about 68 years)";
    const struct {
        const char* text;
        const std::string& reason;
    } cases[] = {
        {"", forms},        {"h", forms},       {"-5", forms},           {"1.", forms},
        {".5h", forms},     {"5x", forms},      {"1hm", forms},          {"1h30min", forms},
        {"30 min", forms},  {"1H", forms},      {"1D", forms},           {"30sec", forms},
        {"1M", calendar},   {"1mo", calendar},  {"2months", calendar},   {"1y", calendar},
        {"1Y", calendar},   {"1yr", calendar},  {"1year", calendar},     {"1.5", fraction},
        {"0.5s", fraction}, {"0.001h", fraction}, {"1.0000000001h", fraction},
        {"2147483648", tooLong}, {"24856d", tooLong}, {"99999999999999999999", tooLong},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Refusal([&] { ParseDuration(c.text, "--interval"); }),
                  "--interval: '" + std::string(c.text) + "' " + c.reason)
            << c.text;
    }
}

// A zoneinfo file of version 2 without transitions: one type, and the rule
// for all times in its footer.
std::string ZoneFileWithRule(const std::string& rule, std::int32_t offset) {
    // Writes the low 32 bits with the highest byte first, as zone files store numbers. An offset
    // of -10800 becomes FF FF D5 D0, its two's complement form.
    auto be32 = [](std::int64_t value) {
        std::string bytes;
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xFF);
        return bytes;
    };
    std::string header = std::string("TZif2") + std::string(15, '\0');
    // The format's order is UT indicators, standard indicators, leap seconds, transitions, types
    // and name bytes. The 4 must match the length of LMT with its NUL.
    for (const int count : {0, 0, 0, 0, 1, 4}) header += be32(count);
    // One type record: the offset, a zero for standard time and a zero index into the names. The
    // explicit lengths keep the NUL bytes, at which a plain literal would end.
    const std::string data = be32(offset) + std::string("\0\0", 2) + std::string("LMT\0", 4);
    // Version 2 repeats header and data with 8-byte times. Both copies can be identical because
    // there are no transitions or leap seconds whose times would widen.
    return header + data + header + data + "\n" + rule + "\n";
}

// Offsets in these rules count positive to the west, so AEST-10 is UTC+10 and <-03>3 is UTC-3.
// Sydney's daylight time runs from October to April, across the new year, so 30 November falls
// within it.
TEST(Zones, FollowTheRuleAfterTheLastTransitionInBothHemispheres) {
    const TimeZone sydney = TimeZone::FromZoneFile(ZoneFileWithRule("AEST-10AEDT,M10.1.0,M4.1.0/3", 36000));
    EXPECT_EQ(sydney.Format(kNov30), "2026-11-30T11:00:00+11:00");
    EXPECT_EQ(sydney.Format(kNov30 - 150 * kDay), "2026-07-03T10:00:00+10:00");
    // Daylight time ends 2026-04-05 at 03:00 local, 16:00 UTC the day before.
    EXPECT_EQ(sydney.OffsetAt(1775318400 - 1), 11 * 3600);  // 2026-04-04T15:59:59Z
    EXPECT_EQ(sydney.OffsetAt(1775318400), 10 * 3600);
    const TimeZone india = TimeZone::FromZoneFile(ZoneFileWithRule("<+0530>-5:30", 19800));
    EXPECT_EQ(india.Format(kNov30), "2026-11-30T05:30:00+05:30");
    const TimeZone fixed = TimeZone::FromZoneFile(ZoneFileWithRule("<-03>3", -10800));
    EXPECT_EQ(fixed.Format(kNov30), "2026-11-29T21:00:00-03:00");
    EXPECT_EQ(TimeZone().Format(kNov30), "2026-11-30T00:00:00Z");
    // This text is shorter than the 44-byte header; the next is long enough but does not begin
    // with TZif.
    EXPECT_THROW(TimeZone::FromZoneFile("TZif2 too short"), std::runtime_error);
    EXPECT_THROW(TimeZone::FromZoneFile("not a zone file at all, but long enough for a header......"),
                 std::runtime_error);
}

#if !defined(_WIN32)
TEST(Zones, ReadTheSystemZoneDatabaseByName) {
    const TimeZone zurich = TimeZone::Named("Europe/Zurich", "--tz");
    EXPECT_EQ(zurich.Format(kNov30), "2026-11-30T01:00:00+01:00");
    EXPECT_EQ(zurich.Format(kNov30 - 150 * kDay), "2026-07-03T02:00:00+02:00");
    // Summer time begins 2026-03-29 at 01:00 UTC.
    EXPECT_EQ(zurich.OffsetAt(1774746000 - 1), 3600);
    EXPECT_EQ(zurich.OffsetAt(1774746000), 7200);
    // Beyond the file's last transition, its footer rule: summer of 2040.
    EXPECT_EQ(zurich.Format(2224713600LL), "2040-07-01T02:00:00+02:00");
    EXPECT_EQ(TimeZone::Named("America/New_York", "--tz").Format(kNov30), "2026-11-29T19:00:00-05:00");
    // A zone loaded by name shows +00:00 even for UTC, unlike the default TimeZone, which shows Z.
    EXPECT_EQ(TimeZone::Named("UTC", "--tz").Format(kNov30), "2026-11-30T00:00:00+00:00");
    EXPECT_NE(Refusal([] { TimeZone::Named("Europe/Zurch", "--tz"); })
                  .find("--tz: there is no zone 'Europe/Zurch' in /usr/share/zoneinfo"),
              std::string::npos);
    // The form of the name decides here, not whether a file exists: Europe/../UTC would lead to
    // the file of UTC. A well-formed but unknown name gets the other message, as Europe/Zurch does
    // above.
    for (const char* name : {"../../etc/passwd", "/etc/localtime", "Europe/../UTC", "", "Europe Zurich"}) {
        EXPECT_NE(Refusal([&] { TimeZone::Named(name, "--tz"); }).find("is no zone name like Europe/Zurich"),
                  std::string::npos)
            << name;
    }
}
#endif

}  // namespace
}  // namespace kelbo2cli
