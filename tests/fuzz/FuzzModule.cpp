#include "tests/fuzz/FuzzModule.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "access/LoadedModules.h"
#include "adapter/Backends.h"

namespace fuzz {

namespace {

std::string g_scratch;

// Takes the scratch directory away when the fuzzer ends normally; after a
// finding it stays, with the files of the last input.
void RemoveScratch() {
    if (DIR* pDirectory = opendir(g_scratch.c_str())) {
        while (const dirent* pEntry = readdir(pDirectory)) {
            const std::string name = pEntry->d_name;
            if (name != "." && name != "..") unlink((g_scratch + "/" + name).c_str());
        }
        closedir(pDirectory);
    }
    rmdir(g_scratch.c_str());
}

}  // namespace

void RegisterHistorianModule() { orvid::AddLoadedModule(&historian::HistorianModule()); }

std::string ScratchFile(const char* szName) {
    static const std::string directory = [] {
        // Memory-backed where the system has such a place: a file per input.
        char pattern[] = "/dev/shm/kelbo-fuzz-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::snprintf(pattern, sizeof pattern, "%s", "/tmp/kelbo-fuzz-XXXXXX");
            if (mkdtemp(pattern) == nullptr) std::abort();
        }
        g_scratch = pattern;
        std::atexit(RemoveScratch);
        return g_scratch;
    }();
    return directory + "/" + szName;
}

}  // namespace fuzz
