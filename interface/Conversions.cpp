/*
 * Converts text, times, durations and counts at the C boundary with free functions that share no
 * state. Text goes through std::string as UTF-8, and times are shifted by the runtime's Unix epoch
 * in ticks. A Unix time too large for the runtime raises an exception, while the narrowing
 * functions drop the high bits and cannot fail.
 */
#include "interface/Conversions.h"

#include "runtime/Encoding.h"
#include "runtime/Exception.h"

namespace kelbo {

runtime::String BasicStringToManagedString(const BasicString& rstr) { return runtime::String::FromUtf8(rstr); }

// szText must not be null, because std::string reads it up to the terminator.
runtime::String TextToManagedString(const char* szText) { return BasicStringToManagedString(BasicString(szText)); }

BasicString ManagedStringToBasicString(const runtime::String& hManagedString) {
    if (hManagedString.IsEmpty()) return BasicString();
    return runtime::EncodeUtf8(hManagedString.Units());
}

runtime::DateTime UnixTimeToManagedTime(std::int64_t timeUnix) {
    if (timeUnix < 0) return runtime::DateTime(0, runtime::DateTimeKind::Utc);
    // Dividing the limit here lets the range test run before the multiplication below could
    // overflow.
    constexpr std::int64_t kMaxSeconds =
        (runtime::DateTime::MaxTicks - runtime::DateTime::UnixEpochTicks) / runtime::TimeSpan::TicksPerSecond;
    if (timeUnix > kMaxSeconds) {
        throw runtime::ArgumentOutOfRangeException(runtime::String(u"The time is beyond the maximum date-time."));
    }
    return runtime::DateTime(runtime::DateTime::UnixEpochTicks + timeUnix * runtime::TimeSpan::TicksPerSecond,
                             runtime::DateTimeKind::Utc);
}

std::int64_t ManagedTimeToUnixTime(const runtime::DateTime& timeManaged) {
    // Both sentinels are tested before the UTC conversion, which could shift them by the zone
    // offset.
    if (timeManaged.Ticks() <= runtime::DateTime::MinTicks) return -1;
    if (timeManaged == runtime::DateTime::MaxValue()) return -1;
    const runtime::DateTime utc = timeManaged.ToUniversalTime();
    // Half a second before the epoch gives 0, not -1.
    return (utc.Ticks() - runtime::DateTime::UnixEpochTicks) / runtime::TimeSpan::TicksPerSecond;
}

runtime::TimeSpan UnixDurationToManagedDuration(std::int64_t timeSeconds) {
    return runtime::TimeSpan::FromSeconds(timeSeconds);
}

kelbo2_long NarrowTime(std::int64_t time) noexcept {
    // Keep the low 32 bits and read them as a signed number.
    const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(time) & 0xFFFFFFFFu);
    // The sign comes from bit 31, so a 64-bit -1 stays -1.
    return static_cast<kelbo2_long>(static_cast<std::int32_t>(low));
}

unsigned int NarrowCount(std::uint64_t count) noexcept { return static_cast<unsigned int>(count & 0xFFFFFFFFu); }

}  // namespace kelbo
