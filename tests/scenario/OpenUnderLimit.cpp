// A program that opens a scenario connection with its address space limited
// to what it holds when it starts and some spare megabytes, for the test of
// opens that run out of memory: a new process, so that what an earlier test
// left in the heap is not counted as spare.
//
//   scenario_open_under_limit CONFIGURATION SPARE_MEGABYTES   (0: no limit)
//
// Exits 0 when the open succeeded, 1 for OutOfMemoryException and 2 for any
// other exception, whose message it writes to standard output; 3 when the
// limit cannot be set.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "runtime/Exception.h"
#include "adapter/scenario/ScenarioConnection.h"

namespace {

// The address space the process holds, from /proc; 0 where it cannot tell.
std::size_t AddressSpaceBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return statm ? pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

int Open(const std::string& configuration) {
    try {
        const auto hConnection =
            historian::scenario::ScenarioConnection::Open(runtime::String::FromUtf8(configuration));
        hConnection->Dispose();
        return 0;
    } catch (const runtime::OutOfMemoryException& e) {
        std::fputs(e.Message().ToUtf8().c_str(), stdout);
        return 1;
    } catch (const runtime::Exception& e) {
        std::fputs(e.Message().ToUtf8().c_str(), stdout);
    } catch (const std::exception& e) {
        std::fputs(e.what(), stdout);
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 64;
    const std::size_t spare = std::strtoul(argv[2], nullptr, 10) << 20;
    const std::size_t held = AddressSpaceBytes();
    if (spare > 0) {
        const rlimit limit{held + spare, RLIM_INFINITY};
        if (held == 0 || setrlimit(RLIMIT_AS, &limit) != 0) return 3;
    }
    return Open(argv[1]);
}
