#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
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
    // A mapping of 2 MiB or more is laid on the 2 MiB boundaries of huge
    // pages and asks for them: a fault (and later the unmapping) then costs
    // one page table entry for 512 pages.  Where the kernel gives no huge
    // pages this costs nothing but the extra calls.
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    const bool huge = uBytes >= kHugePage;
    const std::size_t uAsked = huge ? uBytes + kHugePage : uBytes;
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_POPULATE
    // The pages of a huge mapping are made once it is advised below.
    if (populate && !huge) flags |= MAP_POPULATE;
#endif
    void* p = mmap(nullptr, uAsked, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    if (!huge) return p;
    char* const pMapped = static_cast<char*>(p);
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(pMapped);
    char* const pStart = pMapped + ((kHugePage - address % kHugePage) % kHugePage);
    const long pageSize = sysconf(_SC_PAGESIZE);
    const std::size_t uPage = pageSize > 0 ? static_cast<std::size_t>(pageSize) : 4096;
    char* const pEnd = pStart + (uBytes + uPage - 1) / uPage * uPage;
    if (pStart > pMapped) munmap(pMapped, static_cast<std::size_t>(pStart - pMapped));
    if (pMapped + uAsked > pEnd) munmap(pEnd, static_cast<std::size_t>(pMapped + uAsked - pEnd));
#ifdef MADV_HUGEPAGE
    // Only whole huge pages: the kernel gives none to a range that ends
    // inside one, and the tail keeps small pages rather than a huge page
    // that would stay mostly unused.
    madvise(pStart, uBytes / kHugePage * kHugePage, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    if (populate) madvise(pStart, uBytes, MADV_POPULATE_WRITE);
#else
    (void)populate;
#endif
    return pStart;
}

void UnmapMemory(void* p, std::size_t uBytes) noexcept {
    if (p != nullptr) munmap(p, uBytes);
}

}  // namespace platform
