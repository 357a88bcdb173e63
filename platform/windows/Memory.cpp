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

// Committed at once: the pages are made on first touch, which is what
// populate asks for as near as the system offers it.
void* MapMemory(std::size_t uBytes, bool) noexcept {
    return VirtualAlloc(nullptr, uBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void UnmapMemory(void* p, std::size_t) noexcept {
    if (p != nullptr) VirtualFree(p, 0, MEM_RELEASE);
}

}  // namespace platform
