#include <windows.h>

#include <ctime>

#include "platform/Platform.h"

namespace platform {

namespace {

// FILETIME counts 100-nanosecond intervals since 1601-01-01.
constexpr std::int64_t kUnixEpochAsFileTime = 116'444'736'000'000'000;
constexpr std::int64_t kTicksPerSecond = 10'000'000;

std::int64_t FileTimeToTicks(const FILETIME& ft) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

FILETIME TicksToFileTime(std::int64_t ticks) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    return ft;
}

}  // namespace

std::int64_t CurrentUnixTime() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::int64_t CurrentUnixTicks() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    return FileTimeToTicks(now) - kUnixEpochAsFileTime;
}

ZoneOffset LocalOffsetAt(std::int64_t unixSeconds) {
    // The system converts only from 1601 on; earlier instants take the
    // offset of 1601, which is standard time everywhere.
    std::int64_t fileTicks = kUnixEpochAsFileTime + unixSeconds * kTicksPerSecond;
    if (unixSeconds < -11'644'473'600LL) fileTicks = 0;
    const FILETIME utcFile = TicksToFileTime(fileTicks);
    SYSTEMTIME utc;
    if (!FileTimeToSystemTime(&utcFile, &utc)) return ZoneOffset{};
    // The rules of the instant's own year, where the system keeps rules that
    // changed over the years; otherwise the zone's current rules.
    DYNAMIC_TIME_ZONE_INFORMATION dynamic;
    TIME_ZONE_INFORMATION zone;
    const bool haveYear = GetDynamicTimeZoneInformation(&dynamic) != TIME_ZONE_ID_INVALID &&
                          GetTimeZoneInformationForYear(utc.wYear, &dynamic, &zone);
    if (!haveYear && GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return ZoneOffset{};
    SYSTEMTIME local;
    FILETIME localFile;
    if (!SystemTimeToTzSpecificLocalTime(&zone, &utc, &local) || !SystemTimeToFileTime(&local, &localFile)) {
        return ZoneOffset{};
    }
    ZoneOffset offset;
    offset.seconds = (FileTimeToTicks(localFile) - fileTicks) / kTicksPerSecond;
    offset.daylight = zone.DaylightDate.wMonth != 0 && zone.DaylightBias != 0 &&
                      offset.seconds == -(zone.Bias + zone.DaylightBias) * 60LL;
    return offset;
}

}  // namespace platform
