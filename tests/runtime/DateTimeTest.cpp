#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "runtime/DateTime.h"
#include "runtime/Exception.h"
#include "tests/support/TestPlatform.h"

namespace {

using runtime::DateTime;
using runtime::DateTimeKind;

// Pins the machine's zone for one test; a POSIX rule needs no zone database.
// A Windows program cannot pin it, so there a test runs only where the
// system's zone follows the rule.
using testplatform::ZonePin;

constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

std::int64_t UtcTicks(int y, int mo, int d, int h, int mi, int s) {
    return DateTime(y, mo, d, h, mi, s, DateTimeKind::Utc).Ticks();
}

TEST(DateTime, CalendarAndLimits) {
    EXPECT_EQ(DateTime(1970, 1, 1, 0, 0, 0, DateTimeKind::Utc).Ticks(), DateTime::UnixEpochTicks);
    EXPECT_EQ(DateTime(9999, 12, 31, 23, 59, 59, DateTimeKind::Utc, 999).Ticks() + 9'999, DateTime::MaxTicks);
    EXPECT_EQ(DateTime(2000, 3, 1, 0, 0, 0, DateTimeKind::Utc).Ticks() -
                  DateTime(2000, 2, 28, 0, 0, 0, DateTimeKind::Utc).Ticks(),
              2 * runtime::TimeSpan::TicksPerDay);
    EXPECT_THROW(DateTime(2001, 2, 29, 0, 0, 0, DateTimeKind::Utc), runtime::ArgumentOutOfRangeException);
    EXPECT_THROW(DateTime(-1, DateTimeKind::Utc), runtime::ArgumentOutOfRangeException);
    EXPECT_THROW(DateTime(DateTime::MaxTicks + 1, DateTimeKind::Utc), runtime::ArgumentOutOfRangeException);
    EXPECT_THROW(DateTime::MaxValue().Add(runtime::TimeSpan(1)), runtime::ArgumentOutOfRangeException);
    EXPECT_THROW(DateTime().Add(runtime::TimeSpan(INT64_MIN)), runtime::ArgumentOutOfRangeException);
    // Equality compares ticks only.
    EXPECT_EQ(DateTime(5, DateTimeKind::Utc), DateTime(5, DateTimeKind::Local));
}

struct LocalCase {
    const char* name;
    int y, mo, d, h, mi, s;  // local wall-clock time
    int uy, umo, ud, uh, umi, us;  // expected UTC
};

class LocalToUtc : public ::testing::TestWithParam<LocalCase> {};

TEST_P(LocalToUtc, ConvertsByTheZoneRules) {
    ZonePin pin(kCentralEurope);
    if (!pin.Pinned()) GTEST_SKIP() << pin.Reason();
    const LocalCase& c = GetParam();
    const std::int64_t expected = UtcTicks(c.uy, c.umo, c.ud, c.uh, c.umi, c.us);
    for (DateTimeKind kind : {DateTimeKind::Local, DateTimeKind::Unspecified}) {
        const DateTime utc = DateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, kind).ToUniversalTime();
        EXPECT_EQ(utc.Ticks(), expected) << c.name;
        EXPECT_EQ(utc.Kind(), DateTimeKind::Utc);
    }
}

// Central Europe: +1 in winter, +2 in summer; clocks jump from 02:00 to 03:00
// on 2022-03-27 and fall back from 03:00 to 02:00 on 2022-10-30.
INSTANTIATE_TEST_SUITE_P(
    CentralEurope, LocalToUtc,
    ::testing::Values(LocalCase{"winter", 2022, 1, 15, 12, 0, 0, 2022, 1, 15, 11, 0, 0},
                      LocalCase{"summer", 2022, 7, 15, 12, 0, 0, 2022, 7, 15, 10, 0, 0},
                      LocalCase{"before the spring change", 2022, 3, 27, 1, 59, 59, 2022, 3, 27, 0, 59, 59},
                      LocalCase{"after the spring change", 2022, 3, 27, 3, 0, 0, 2022, 3, 27, 1, 0, 0},
                      // 02:30 never happens; standard time is taken.
                      LocalCase{"in the spring gap", 2022, 3, 27, 2, 30, 0, 2022, 3, 27, 1, 30, 0},
                      // 02:30 happens twice; standard time is taken.
                      LocalCase{"ambiguous in autumn", 2022, 10, 30, 2, 30, 0, 2022, 10, 30, 1, 30, 0},
                      LocalCase{"after the autumn change", 2022, 10, 30, 3, 0, 0, 2022, 10, 30, 2, 0, 0}),
    [](const ::testing::TestParamInfo<LocalCase>& p) {
        std::string n = p.param.name;
        for (char& ch : n) {
            if (ch == ' ') ch = '_';
        }
        return n;
    });

TEST(DateTime, UtcStaysAndLocalRoundTrips) {
    ZonePin pin(kCentralEurope);
    if (!pin.Pinned()) GTEST_SKIP() << pin.Reason();
    const DateTime utc(2022, 7, 15, 10, 0, 0, DateTimeKind::Utc);
    EXPECT_EQ(utc.ToUniversalTime().Ticks(), utc.Ticks());
    const DateTime local = utc.ToLocalTime();
    EXPECT_EQ(local.Kind(), DateTimeKind::Local);
    EXPECT_EQ(local.Ticks(), DateTime(2022, 7, 15, 12, 0, 0, DateTimeKind::Local).Ticks());
    EXPECT_EQ(local.ToUniversalTime().Ticks(), utc.Ticks());
}

TEST(DateTime, ConversionStaysWithinRange) {
    ZonePin pin("XYZ-5");  // five hours east of UTC, all year
    if (!pin.Pinned()) GTEST_SKIP() << pin.Reason();
    EXPECT_EQ(DateTime(0, DateTimeKind::Local).ToUniversalTime().Ticks(), 0);
    ZonePin west("XYZ+5");
    if (!west.Pinned()) GTEST_SKIP() << west.Reason();
    EXPECT_EQ(DateTime(DateTime::MaxTicks, DateTimeKind::Local).ToUniversalTime().Ticks(), DateTime::MaxTicks);
}

TEST(DateTime, UtcNowFollowsTheClock) {
    // time() may read a coarser clock that lags the precise one by a tick, so
    // a second of slack on either side; an offset or a unit error is far more.
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
    const DateTime now = DateTime::UtcNow();
    const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr));
    const std::int64_t seconds = (now.Ticks() - DateTime::UnixEpochTicks) / runtime::TimeSpan::TicksPerSecond;
    EXPECT_GE(seconds, before - 1);
    EXPECT_LE(seconds, after + 1);
    EXPECT_EQ(now.Kind(), DateTimeKind::Utc);
}

TEST(TimeSpan, FromSecondsRefusesOverflow) {
    EXPECT_EQ(runtime::TimeSpan::FromSeconds(3).Ticks(), 30'000'000);
    EXPECT_THROW(runtime::TimeSpan::FromSeconds(INT64_MAX / 1000), runtime::OverflowException);
}

}  // namespace
