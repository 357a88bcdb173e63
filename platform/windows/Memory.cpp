#include <windows.h>

#include <limits>

#include "platform/Platform.h"

namespace platform {

// The free part of the process's virtual address space bounds one request as
// the address-space limit does on POSIX.
std::uint64_t ObtainableMemoryBytes() noexcept {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t physical = status.ullTotalPhys;
    const std::uint64_t virtualLeft = status.ullAvailVirtual;
    return physical < virtualLeft ? physical : virtualLeft;
}

}  // namespace platform
