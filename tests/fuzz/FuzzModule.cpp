#include "tests/fuzz/FuzzModule.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "access/LoadedModules.h"
#include "adapter/HistorianModule.h"

namespace fuzz {

void RegisterHistorianModule() { orvid::AddLoadedModule(&historian::HistorianModule()); }

std::string ScratchFile(const char* szName) {
    static const std::string directory = [] {
        // Memory-backed where the system has such a place: a file per input.
        char pattern[] = "/dev/shm/kelbo-fuzz-XXXXXX";
        if (mkdtemp(pattern) != nullptr) return std::string(pattern);
        std::snprintf(pattern, sizeof pattern, "%s", "/tmp/kelbo-fuzz-XXXXXX");
        const char* made = mkdtemp(pattern);
        if (made == nullptr) std::abort();
        return std::string(made);
    }();
    return directory + "/" + szName;
}

}  // namespace fuzz
