// The read budget: what the process can get now, from Linux's files (here
// files of the test's own), and reads refused for it before they allocate.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "reads/MemoryBudget.h"
#include "tests/reads/ReadsFixture.h"
#include "tests/support/TestPlatform.h"
#include "values/Item.h"

#if defined(_WIN32)
#include <windows.h>

#include "platform/Platform.h"
#else
#include <sys/resource.h>
#include <unistd.h>

#include "platform/posix/MemorySources.h"
#endif

// The largest single allocation made while `g_watching` is set: every
// allocation of the plug-in's code in this program passes here.
namespace {
std::atomic<bool> g_watching{false};
std::atomic<std::size_t> g_largest{0};
}  // namespace

namespace {
void* Allocate(std::size_t size) {
    if (g_watching.load(std::memory_order_relaxed)) {
        std::size_t seen = g_largest.load(std::memory_order_relaxed);
        while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
        }
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void Release(void* p) noexcept { std::free(p); }
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
// The forms that do not throw (the tree's blocks of tag slots use them) must
// come here too, or their blocks would reach the replaced delete from another
// allocator.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }

namespace readstest {
namespace {

// The largest allocation that `work` makes.
template <class Work>
std::size_t LargestAllocation(Work work) {
    g_largest = 0;
    g_watching = true;
    work();
    g_watching = false;
    return g_largest;
}

// The estimate that interface/kelbo2.h gives hosts, so that they can tell
// why a read was refused: 24 bytes per tag, 176 per row, 64 per cell, in a
// 64-bit build; held at the largest value instead of wrapping.
TEST(MemoryBudget, EstimatesAReadAsTheInterfaceDocuments) {
    static_assert(sizeof(void*) == 8, "the documented figures are those of a 64-bit build");
    EXPECT_EQ(kelbo::MemoryBudget::ReadBytes(1, 0, 0), 24u);
    EXPECT_EQ(kelbo::MemoryBudget::ReadBytes(0, 1, 0), 176u);
    EXPECT_EQ(kelbo::MemoryBudget::ReadBytes(3000, 1000000, 3000), 3000u * 24 + 1000000u * 176 + 3000000000ull * 64);
    EXPECT_EQ(kelbo::MemoryBudget::ReadBytes(1, 2147483647u, 1), 24 + 2147483647ull * (176 + 64));
    EXPECT_EQ(sizeof(kelbo::Item), 48u);  // a discrete read's value
    EXPECT_EQ(kelbo::MemoryBudget::ReadBytes(4294967295u, 4294967295u, 4294967295u), ~std::uint64_t{0});
}

// The most observations one call takes: the plug-in refuses them before it
// makes a single row, and writes nothing to the host's array (one element
// stands for it here).
TEST_F(ReadsTest, TheLargestHistoricalReadIsRefusedWithoutAllocating) {
    kelbo2_tag_struct* const tags[] = {m_hT1};
    kelbo2_vector_struct* hOut = kMarker;
    kelbo2_status_enum status = KELBO2_STATUS_OK;
    const std::size_t largest = LargestAllocation([&] {
        status = kelbo2_connectionReadHistoricalDataEx(m_hConnection, tags, 1, 1000, 1, 2147483647u, &hOut);
    });
    EXPECT_EQ(status, KELBO2_STATUS_ERROR);
    EXPECT_EQ(hOut, kMarker);
    EXPECT_TRUE(Reads().empty());
    EXPECT_LT(largest, std::size_t{1} << 16);
}

#if defined(_WIN32)
// The physical memory available now bounds what the process can get, not the
// machine's.  (Wine keeps no memory limit of a job object, so the job's share
// of the bound is not shown here.)
TEST(ObtainableMemory, IsNoMoreThanThePhysicalMemoryAvailable) {
    const std::uint64_t obtainable = platform::ObtainableMemoryBytes();
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    EXPECT_LT(status.ullAvailPhys, status.ullTotalPhys);
    // Taken a moment later, the figure may have grown a little.
    EXPECT_LE(obtainable, status.ullAvailPhys + (std::uint64_t{64} << 20));
    EXPECT_GT(obtainable, 0u);
}
#endif

#if !defined(_WIN32)
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KELBO_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KELBO_TEST_SANITIZED 1
#endif
#endif

// Under an address-space limit that leaves 256 MiB, a read estimated at
// about 1 GB is refused before it allocates, and one of about 100 MB is
// read.  In a child process, whose limit ends with it.
TEST_F(ReadsTest, AReadBeyondTheAddressSpaceLimitIsRefusedBeforeItAllocates) {
#if defined(KELBO_TEST_SANITIZED)
    GTEST_SKIP() << "a sanitizer's shadow memory takes the whole address space";
#else
    kelbo2_tag_struct* const tags[] = {m_hT1};
    const auto child = [&] {
        const long pageSize = sysconf(_SC_PAGESIZE);
        unsigned long long mapped = 0;
        std::FILE* pStatm = std::fopen("/proc/self/statm", "r");
        if (pStatm == nullptr || std::fscanf(pStatm, "%llu", &mapped) != 1) std::_Exit(10);
        std::fclose(pStatm);
        const rlim_t limit = static_cast<rlim_t>(mapped * static_cast<unsigned long long>(pageSize) + (256ull << 20));
        const rlimit cap{limit, limit};
        if (setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(11);
        std::vector<kelbo2_vector_struct*> vecOut(5000000, kMarker);
        kelbo2_status_enum status = KELBO2_STATUS_OK;
        const std::size_t largest = LargestAllocation([&] {
            status = kelbo2_connectionReadHistoricalDataEx(m_hConnection, tags, 1, 0, 1, 5000000, vecOut.data());
        });
        if (status != KELBO2_STATUS_ERROR) std::_Exit(1);
        if (largest >= (std::size_t{1} << 16)) std::_Exit(2);
        if (kelbo2_connectionReadHistoricalDataEx(m_hConnection, tags, 1, 0, 1, 500000, vecOut.data()) !=
            KELBO2_STATUS_OK) {
            std::_Exit(3);
        }
        std::_Exit(Reads().size() == 1 ? 0 : 4);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
#endif
}

// A scratch directory that stands for /proc and the control groups' mounts.
class FakeSystem {
public:
    FakeSystem() : m_root(testplatform::MakeTempDirectory("kelbo-memory-")) {}
    ~FakeSystem() { testplatform::RemoveTree(m_root); }
    FakeSystem(const FakeSystem&) = delete;
    FakeSystem& operator=(const FakeSystem&) = delete;

    // Writes a file, its directories made as needed; "{D}" in the content
    // stands for the scratch directory.
    void Write(const std::string& path, std::string content) {
        for (std::size_t at; (at = content.find("{D}")) != std::string::npos;) content.replace(at, 3, m_root);
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            testplatform::MakeDirectory(m_root + "/" + path.substr(0, slash));
        }
        testplatform::WriteWholeFile(m_root + "/" + path, content, 0644);
    }

    platform::MemoryFiles Files() const {
        platform::MemoryFiles files;
        files.meminfo = m_root + "/meminfo";
        files.ownCgroups = m_root + "/cgroup";
        files.mountinfo = m_root + "/mountinfo";
        files.statm = m_root + "/statm";
        return files;
    }

private:
    std::string m_root;
};

constexpr const char kPlentyAvailable[] = "MemTotal: 24000000 kB\nMemFree: 1000 kB\nMemAvailable: 20000000 kB\n";
constexpr const char kMountsV2[] = "25 1 0:23 / /proc rw - proc proc rw\n30 25 0:26 / {D}/cg2 rw,nosuid - cgroup2 cgroup2 rw\n";
constexpr const char kMountsV1[] =
    "30 25 0:26 / {D}/unified rw - cgroup2 cgroup2 rw\n40 36 0:36 / {D}/cg1/memory rw,relatime - cgroup cgroup rw,memory\n";

TEST(ObtainableMemory, IsTheLeastThatTheSystemTheControlGroupsAndTheLimitsLeave) {
    using Files = std::vector<std::pair<std::string, std::string>>;
    const std::uint64_t kNone = platform::kNoMemoryLimit;
    const struct {
        const char* what;
        Files files;
        platform::MemoryLimits limits;
        std::uint64_t expected;
    } cases[] = {
        {"what is available, not what the machine has", {{"meminfo", kPlentyAvailable}}, {}, 20000000ull * 1024},
        {"without MemAvailable, the free and the cache pages",
         {{"meminfo", "MemTotal: 24000000 kB\nMemFree: 100 kB\nBuffers: 20 kB\nCached: 30 kB\n"}}, {}, 150 * 1024},
        {"a cgroup v2 group above the process's, less what it holds but its inactive file pages",
         {{"meminfo", kPlentyAvailable}, {"cgroup", "0::/user.slice/job\n"}, {"mountinfo", kMountsV2},
          {"cg2/user.slice/job/memory.max", "max\n"}, {"cg2/user.slice/job/memory.current", "5000\n"},
          {"cg2/user.slice/memory.max", "1048576\n"}, {"cg2/user.slice/memory.current", "600000\n"},
          {"cg2/user.slice/memory.stat", "anon 400000\ninactive_file 100000\nactive_file 5\n"}},
         {}, 1048576 - 500000},
        {"the process's own group, when its limit is the lower",
         {{"meminfo", kPlentyAvailable}, {"cgroup", "0::/user.slice/job\n"}, {"mountinfo", kMountsV2},
          {"cg2/user.slice/job/memory.max", "300000\n"}, {"cg2/user.slice/job/memory.current", "100000\n"},
          {"cg2/user.slice/memory.max", "1048576\n"}, {"cg2/user.slice/memory.current", "600000\n"}},
         {}, 200000},
        {"a group that holds more than its limit leaves nothing",
         {{"meminfo", kPlentyAvailable}, {"cgroup", "0::/job\n"}, {"mountinfo", kMountsV2},
          {"cg2/job/memory.max", "1000\n"}, {"cg2/job/memory.current", "5000\n"}},
         {}, 0},
        {"a cgroup v1 memory controller, v2 mounted beside it without one",
         {{"meminfo", kPlentyAvailable}, {"cgroup", "4:memory:/process_api/abc\n3:cpu,cpuacct:/\n0::/\n"},
          {"mountinfo", kMountsV1},
          {"cg1/memory/process_api/abc/memory.limit_in_bytes", "9223372036854771712\n"},
          {"cg1/memory/process_api/abc/memory.usage_in_bytes", "1\n"},
          {"cg1/memory/process_api/memory.limit_in_bytes", "4000000\n"},
          {"cg1/memory/process_api/memory.usage_in_bytes", "1500000\n"},
          {"cg1/memory/process_api/memory.stat", "cache 9\ntotal_inactive_file 500000\n"},
          {"cg1/memory/memory.limit_in_bytes", "9223372036854771712\n"}},
         {}, 3000000},
        {"in a container, whose mount shows its own group at the top",
         {{"meminfo", kPlentyAvailable}, {"cgroup", "0::/docker/xyz/app\n"},
          {"mountinfo", "30 25 0:26 /docker/xyz {D}/cg2 rw - cgroup2 cgroup2 rw\n"},
          {"cg2/app/memory.max", "800000\n"}, {"cg2/app/memory.current", "0\n"}, {"cg2/memory.max", "max\n"}},
         {}, 800000},
        {"a mount point with a blank in its name",
         {{"meminfo", kPlentyAvailable}, {"cgroup", "0::/job\n"},
          {"mountinfo", "30 25 0:26 / {D}/cg\\0402 rw - cgroup2 cgroup2 rw\n"},
          {"cg 2/job/memory.max", "700000\n"}, {"cg 2/job/memory.current", "0\n"}},
         {}, 700000},
        {"RLIMIT_AS less what the process maps",
         {{"meminfo", kPlentyAvailable}, {"statm", "30 10 5 1 0 20 0\n"}}, {100 * 4096, kNone}, 70 * 4096},
        {"RLIMIT_DATA less its data and stack", {{"meminfo", kPlentyAvailable}, {"statm", "30 10 5 1 0 20 0\n"}},
         {100 * 4096, 25 * 4096}, 5 * 4096},
        {"nothing to read bounds nothing", {}, {}, kNone},
        {"files that say nothing bound nothing",
         {{"meminfo", "garbage"}, {"cgroup", "x"}, {"mountinfo", "- - -"}, {"statm", ""}}, {}, kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem system;
        for (const auto& [path, content] : c.files) system.Write(path, content);
        EXPECT_EQ(platform::ObtainableMemoryBytes(system.Files(), c.limits, 4096), c.expected);
    }
}
#endif

}  // namespace
}  // namespace readstest
