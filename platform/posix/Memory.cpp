#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/Platform.h"
#include "platform/posix/MemorySources.h"

namespace platform {

namespace {

// A file of /proc or of a control group: small, and of no known size.
std::string ReadSmallFile(const std::string& path) {
    std::string text;
    std::FILE* pFile = std::fopen(path.c_str(), "r");
    if (pFile == nullptr) return text;
    char buffer[4096];
    std::size_t got = 0;
    while (text.size() < (std::size_t{1} << 20) && (got = std::fread(buffer, 1, sizeof buffer, pFile)) > 0) {
        text.append(buffer, got);
    }
    std::fclose(pFile);
    return text;
}

// The decimal count at the start of the text, after blanks.
bool ParseCount(std::string_view text, std::uint64_t& rValue) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string_view::npos || text[i] < '0' || text[i] > '9') return false;
    std::uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        value = value > (kNoMemoryLimit - digit) / 10 ? kNoMemoryLimit : value * 10 + digit;
    }
    rValue = value;
    return true;
}

// The count of the line "NAME: 123 kB" (meminfo) or "NAME 123" (memory.stat).
bool FieldValue(std::string_view text, std::string_view name, std::uint64_t& rValue) {
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(begin, end - begin);
        if (line.size() > name.size() && line.substr(0, name.size()) == name &&
            (line[name.size()] == ':' || line[name.size()] == ' ')) {
            return ParseCount(line.substr(name.size() + 1), rValue);
        }
        begin = end + 1;
    }
    return false;
}

std::uint64_t Saturating(std::uint64_t a, std::uint64_t b) { return a > kNoMemoryLimit / b ? kNoMemoryLimit : a * b; }

// MemAvailable: what the kernel can give without swapping, page cache it
// can drop included.  Older kernels lack it; free and cache pages then.
std::uint64_t AvailableBytes(const std::string& meminfoPath) {
    const std::string meminfo = ReadSmallFile(meminfoPath);
    std::uint64_t kilobytes = 0;
    if (FieldValue(meminfo, "MemAvailable", kilobytes)) return Saturating(kilobytes, 1024);
    std::uint64_t sum = 0;
    bool any = false;
    for (const char* field : {"MemFree", "Buffers", "Cached"}) {
        if (FieldValue(meminfo, field, kilobytes)) {
            sum += kilobytes;
            any = true;
        }
    }
    return any ? Saturating(sum, 1024) : kNoMemoryLimit;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t begin = 0;;) {
        const std::size_t end = text.find(separator, begin);
        parts.push_back(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
        if (end == std::string_view::npos) return parts;
        begin = end + 1;
    }
}

bool Lists(std::string_view commaList, std::string_view name) {
    for (std::string_view item : Split(commaList, ',')) {
        if (item == name) return true;
    }
    return false;
}

// The process's place in the memory hierarchy: "0::/path" of cgroup v2, or
// "N:memory,...:/path" of cgroup v1.
bool OwnGroupPath(const std::string& cgroups, bool v2, std::string& rPath) {
    for (std::string_view line : Split(cgroups, '\n')) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        if (v2 ? (line.substr(0, first) == "0" && controllers.empty()) : Lists(controllers, "memory")) {
            rPath = std::string(line.substr(second + 1));
            return true;
        }
    }
    return false;
}

// mountinfo writes a blank and a few other characters as octal escapes.
std::string Unescaped(std::string_view field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string_view::npos) {
                text += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

// Where the hierarchy is mounted, and which of its directories the mount
// shows at its top (not "/" inside a container).
bool HierarchyMount(const std::string& mountinfo, bool v2, std::string& rRoot, std::string& rMountPoint) {
    for (std::string_view line : Split(mountinfo, '\n')) {
        const std::vector<std::string_view> fields = Split(line, ' ');
        const auto separator = std::find(fields.begin(), fields.end(), std::string_view("-"));
        if (fields.size() < 5 || fields.end() - separator < 4) continue;
        const std::string_view type = separator[1];
        if (v2 ? type == "cgroup2" : (type == "cgroup" && Lists(separator[3], "memory"))) {
            rRoot = Unescaped(fields[3]);
            rMountPoint = Unescaped(fields[4]);
            return true;
        }
    }
    return false;
}

// What one control group still allows: its limit less what it holds, of
// which its inactive file pages count as free.
std::uint64_t GroupLeft(const std::string& directory, bool v2) {
    const std::string limitText = ReadSmallFile(directory + (v2 ? "/memory.max" : "/memory.limit_in_bytes"));
    std::uint64_t limit = 0;
    if (!ParseCount(limitText, limit)) return kNoMemoryLimit;  // "max", or no such file
    // cgroup v1 writes "no limit" as the largest page count in bytes.
    if (!v2 && limit >= (std::uint64_t{1} << 62)) return kNoMemoryLimit;
    std::uint64_t held = 0;
    ParseCount(ReadSmallFile(directory + (v2 ? "/memory.current" : "/memory.usage_in_bytes")), held);
    const std::string stat = ReadSmallFile(directory + "/memory.stat");
    std::uint64_t inactive = 0;
    if (!FieldValue(stat, v2 ? "inactive_file" : "total_inactive_file", inactive)) FieldValue(stat, "inactive_file", inactive);
    held -= std::min(held, inactive);
    return limit > held ? limit - held : 0;
}

// The least that the process's group and each group above it allow, up to
// the top of the mount.
std::uint64_t HierarchyLeft(const MemoryFiles& files, bool v2) {
    std::string path;
    std::string root;
    std::string mountPoint;
    if (!OwnGroupPath(ReadSmallFile(files.ownCgroups), v2, path) ||
        !HierarchyMount(ReadSmallFile(files.mountinfo), v2, root, mountPoint)) {
        return kNoMemoryLimit;
    }
    if (root != "/") path = path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : std::string();
    while (!mountPoint.empty() && mountPoint.back() == '/') mountPoint.pop_back();
    while (!path.empty() && path.back() == '/') path.pop_back();
    std::uint64_t left = kNoMemoryLimit;
    for (;;) {
        left = std::min(left, GroupLeft(mountPoint + path, v2));
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos) return left;
        path.erase(slash);
    }
}

// What a limit leaves beside what the process maps already.
std::uint64_t LimitLeft(std::uint64_t limit, std::uint64_t used) { return limit > used ? limit - used : 0; }

}  // namespace

std::uint64_t ObtainableMemoryBytes(const MemoryFiles& files, const MemoryLimits& limits,
                                    std::uint64_t pageSize) noexcept {
    std::uint64_t obtainable = kNoMemoryLimit;
    try {
        obtainable = AvailableBytes(files.meminfo);
        obtainable = std::min({obtainable, HierarchyLeft(files, true), HierarchyLeft(files, false)});
        if (limits.addressSpace == kNoMemoryLimit && limits.data == kNoMemoryLimit) return obtainable;
        // statm: the whole mapped size, then resident, shared, text, library
        // and data plus stack, in pages.
        const std::string statm = ReadSmallFile(files.statm);
        const std::vector<std::string_view> pages = Split(statm, ' ');
        std::uint64_t mapped = 0;
        std::uint64_t data = 0;
        if (pages.size() > 5 && ParseCount(pages[0], mapped) && ParseCount(pages[5], data)) {
            obtainable = std::min({obtainable, LimitLeft(limits.addressSpace, Saturating(mapped, pageSize)),
                                   LimitLeft(limits.data, Saturating(data, pageSize))});
        } else {
            obtainable = std::min({obtainable, limits.addressSpace, limits.data});
        }
    } catch (...) {
        // Memory ran out while asking: what is known so far bounds it.
    }
    return obtainable;
}

std::uint64_t ObtainableMemoryBytes() noexcept {
    const long pageSize = sysconf(_SC_PAGESIZE);
    const long pages = sysconf(_SC_PHYS_PAGES);
    const std::uint64_t page = pageSize > 0 ? static_cast<std::uint64_t>(pageSize) : 4096;
    MemoryLimits limits;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) limits.addressSpace = limit.rlim_cur;
    if (getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) limits.data = limit.rlim_cur;
    const std::uint64_t obtainable = ObtainableMemoryBytes(MemoryFiles{}, limits, page);
    // Without Linux's files, the machine's memory is the bound.
    return pages > 0 ? std::min(obtainable, Saturating(static_cast<std::uint64_t>(pages), page)) : obtainable;
}

void* MapMemory(std::size_t uBytes) noexcept {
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
    if (!huge) flags |= MAP_POPULATE;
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
    madvise(pStart, uBytes, MADV_POPULATE_WRITE);
#endif
    return pStart;
}

void UnmapMemory(void* p, std::size_t uBytes) noexcept {
    if (p != nullptr) munmap(p, uBytes);
}

}  // namespace platform
