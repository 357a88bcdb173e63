/*
 * Pins how text, times and counts change form where the interface meets the runtime types. Text is
 * checked in both directions between UTF-8 bytes and UTF-16 units, and times between Unix seconds
 * and 100-nanosecond ticks. A table covers UTC and extreme times going out, while local times get
 * a test of their own because their result depends on the process's time zone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "interface/Conversions.h"
#include "runtime/Exception.h"
#include "tests/support/TestPlatform.h"

namespace {

using runtime::DateTime;
using runtime::DateTimeKind;

TEST(TextPassedIn, IsDecodedWithReplacement) {
    // C3 opens a two-byte sequence, but 28 cannot continue it. Only C3 becomes U+FFFD, and the 28
    // survives as "(".
    EXPECT_EQ(std::u16string(kelbo::BasicStringToManagedString("abc\xC3\x28").Units()), u"abc\uFFFD(");
    const runtime::String empty = kelbo::BasicStringToManagedString("");
    EXPECT_FALSE(empty.IsNull());
    EXPECT_EQ(empty.Length(), 0u);
    // Zero bytes inside a byte string are carried like any other byte.
    EXPECT_EQ(std::u16string(kelbo::BasicStringToManagedString(std::string("a\0b", 3)).Units()), std::u16string(u"a\0b", 3));
}

TEST(TextHandedOut, NullEmptySurrogatesAndZero) {
    EXPECT_EQ(kelbo::ManagedStringToBasicString(runtime::String()), "");
    EXPECT_EQ(kelbo::ManagedStringToBasicString(runtime::String(u"")), "");
    // DFFF is a low surrogate with no high one before it, so it goes out as EF BF BD, the UTF-8
    // form of U+FFFD.
    EXPECT_EQ(kelbo::ManagedStringToBasicString(runtime::String(std::u16string{u'x', char16_t(0xDFFF)})),
              "x\xEF\xBF\xBD");
    // The explicit length 3 matters: built from the bare literal, the string would end at the zero
    // and the test would prove nothing.
    EXPECT_EQ(kelbo::ManagedStringToBasicString(runtime::String(std::u16string(u"a\0b", 3))),
              std::string("a\0b", 3));
}

TEST(TimePassedIn, UnixSecondsToUtc) {
    const DateTime epoch = kelbo::UnixTimeToManagedTime(0);
    EXPECT_EQ(epoch.Ticks(), DateTime::UnixEpochTicks);
    EXPECT_EQ(epoch.Kind(), DateTimeKind::Utc);
    // A negative time gives the minimum date, tick 0, not five seconds before the epoch.
    const DateTime negative = kelbo::UnixTimeToManagedTime(-5);
    EXPECT_EQ(negative.Ticks(), 0);
    EXPECT_EQ(negative.Kind(), DateTimeKind::Utc);
    EXPECT_EQ(kelbo::UnixTimeToManagedTime(1661990400).Ticks(),
              DateTime(2022, 9, 1, 0, 0, 0, DateTimeKind::Utc).Ticks());
    // At ten million ticks a second this value overflows 64 bits, so it must be refused rather
    // than wrapped.
    EXPECT_THROW(kelbo::UnixTimeToManagedTime(INT64_MAX), runtime::ArgumentOutOfRangeException);
}

struct HandedOutCase {
    const char* name;
    std::int64_t ticks;
    DateTimeKind kind;
    std::int64_t seconds;
};

class TimeHandedOut : public ::testing::TestWithParam<HandedOutCase> {};

TEST_P(TimeHandedOut, GivesUnixSeconds) {
    EXPECT_EQ(kelbo::ManagedTimeToUnixTime(DateTime(GetParam().ticks, GetParam().kind)), GetParam().seconds)
        << GetParam().name;
}

constexpr std::int64_t kEpoch = DateTime::UnixEpochTicks;

// Both ends of the range give -1, the same result as one second before the epoch, so a caller
// cannot tell them apart. Other values drop the fraction toward zero: 19,000,000 ticks are 1.9 s
// and give 1, and -0.5 s gives 0, not -1.
INSTANTIATE_TEST_SUITE_P(
    Table, TimeHandedOut,
    ::testing::Values(HandedOutCase{"minimum", 0, DateTimeKind::Utc, -1},
                      HandedOutCase{"maximum utc", DateTime::MaxTicks, DateTimeKind::Utc, -1},
                      HandedOutCase{"maximum local", DateTime::MaxTicks, DateTimeKind::Local, -1},
                      HandedOutCase{"epoch", kEpoch, DateTimeKind::Utc, 0},
                      HandedOutCase{"truncated up", kEpoch + 19'000'000, DateTimeKind::Utc, 1},
                      HandedOutCase{"one second before", kEpoch - 10'000'000, DateTimeKind::Utc, -1},
                      HandedOutCase{"half a second before", kEpoch - 5'000'000, DateTimeKind::Utc, 0},
                      HandedOutCase{"2038 limit", kEpoch + 2147483647LL * 10'000'000, DateTimeKind::Utc,
                                    2147483647LL},
                      HandedOutCase{"beyond 2038", kEpoch + 2147483648LL * 10'000'000, DateTimeKind::Utc,
                                    2147483648LL},
                      HandedOutCase{"one tick, truncated toward zero", 1, DateTimeKind::Utc, -62135596799LL}),
    [](const ::testing::TestParamInfo<HandedOutCase>& p) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must
        // stay unique after the replacement.
        std::string n = p.param.name;
        for (char& c : n) {
            if (c == ' ' || c == ',') c = '_';
        }
        return n;
    });

TEST(TimeHandedOut, LocalAndUnspecifiedFollowTheZone) {
    // POSIX zone strings count west as positive, so CET-1 is one hour ahead of UTC.
    const testplatform::ZonePin zone("CET-1CEST,M3.5.0,M10.5.0/3");
    if (!zone.Pinned()) GTEST_SKIP() << zone.Reason();
    // Winter: one hour ahead of UTC; summer: two.  The seconds are counted
    // by hand: 2022-01-01 00:00 UTC is 1640995200, and 15 January and 15 July
    // are 14 and 195 days later.
    EXPECT_EQ(kelbo::ManagedTimeToUnixTime(DateTime(2022, 1, 15, 12, 0, 0, DateTimeKind::Local)),
              1642244400);  // 11:00 UTC
    EXPECT_EQ(kelbo::ManagedTimeToUnixTime(DateTime(2022, 7, 15, 12, 0, 0, DateTimeKind::Local)),
              1657879200);  // 10:00 UTC
    // An unspecified kind is read as local time; the same noon marked UTC is 7200 seconds later.
    EXPECT_EQ(kelbo::ManagedTimeToUnixTime(DateTime(2022, 7, 15, 12, 0, 0, DateTimeKind::Unspecified)), 1657879200);
    EXPECT_EQ(kelbo::ManagedTimeToUnixTime(DateTime(2022, 7, 15, 12, 0, 0, DateTimeKind::Utc)), 1657886400);
}

TEST(Narrowing, KeepsTheLow32Bits) {
    EXPECT_EQ(kelbo::NarrowTime(2147483647LL), 2147483647L);
    // Bit 31 becomes the sign. The minimum is spelled as a subtraction because 2147483648 does not
    // fit a 32-bit long.
    EXPECT_EQ(kelbo::NarrowTime(2147483648LL), -2147483647L - 1);
    EXPECT_EQ(kelbo::NarrowTime(-1), -1L);
    EXPECT_EQ(kelbo::NarrowTime(4294967296LL + 5), 5L);
    EXPECT_EQ(kelbo::NarrowCount(4294967296ULL + 7), 7u);
    static_assert(sizeof(kelbo2_long) == 4, "interface times are 32 bits");
}

TEST(Durations, SecondsToTicks) {
    EXPECT_EQ(kelbo::UnixDurationToManagedDuration(0).Ticks(), 0);
    EXPECT_EQ(kelbo::UnixDurationToManagedDuration(60).Ticks(), 600'000'000);
    // The product needs 64-bit arithmetic although the seconds fit in 32 bits.
    EXPECT_EQ(kelbo::UnixDurationToManagedDuration(2147483647).Ticks(), 21'474'836'470'000'000LL);
}

}  // namespace
