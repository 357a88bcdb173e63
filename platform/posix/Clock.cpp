#include <ctime>

#include "platform/Platform.h"

namespace platform {

std::int64_t CurrentUnixTime() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::int64_t CurrentUnixTicks() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 10'000'000 + now.tv_nsec / 100;
}

ZoneOffset LocalOffsetAt(std::int64_t unixSeconds) {
    // tzset makes a change of TZ made by the process take effect.
    tzset();
    const auto t = static_cast<time_t>(unixSeconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return ZoneOffset{};
    return ZoneOffset{static_cast<std::int64_t>(local.tm_gmtoff), local.tm_isdst > 0};
}

}  // namespace platform
