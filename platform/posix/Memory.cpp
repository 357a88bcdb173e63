#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <limits>

#include "platform/Platform.h"

namespace platform {

namespace {

std::uint64_t PhysicalMemoryBytes() noexcept {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// The address space mapped now, from Linux's statm (its first figure is the
// total size in pages); 0 where there is no such file.
std::uint64_t MappedBytes() noexcept {
    std::FILE* pFile = std::fopen("/proc/self/statm", "r");
    if (pFile == nullptr) return 0;
    unsigned long long pages = 0;
    const int read = std::fscanf(pFile, "%llu", &pages);
    std::fclose(pFile);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return read == 1 && pageSize > 0 ? pages * static_cast<std::uint64_t>(pageSize) : 0;
}

}  // namespace

std::uint64_t ObtainableMemoryBytes() noexcept {
    std::uint64_t obtainable = PhysicalMemoryBytes();
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t cap = static_cast<std::uint64_t>(limit.rlim_cur);
        const std::uint64_t mapped = MappedBytes();
        const std::uint64_t left = mapped < cap ? cap - mapped : 0;
        if (left < obtainable) obtainable = left;
    }
    return obtainable;
}

void* MapMemory(std::size_t uBytes, bool populate) noexcept {
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_POPULATE
    if (populate) flags |= MAP_POPULATE;
#else
    (void)populate;
#endif
    void* p = mmap(nullptr, uBytes, PROT_READ | PROT_WRITE, flags, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void UnmapMemory(void* p, std::size_t uBytes) noexcept {
    if (p != nullptr) munmap(p, uBytes);
}

}  // namespace platform
