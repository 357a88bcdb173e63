#include "PluginLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <stdexcept>

namespace kelbo2cli {

PluginLibrary::PluginLibrary(const std::string& path) : m_strPath(path) {
    // A bare file name would make dlopen search the library path; a host names
    // the file it means.
    const std::string exact = path.find('/') == std::string::npos ? "./" + path : path;
    m_hLibrary = dlopen(exact.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_hLibrary == nullptr) {
        const char* reason = dlerror();
        throw std::runtime_error("cannot load plug-in " + path + ": " + (reason ? reason : "unknown reason"));
    }
#define KELBO2CLI_RESOLVE(name) \
    m_api.name = reinterpret_cast<decltype(m_api.name)>(Resolve("kelbo2_" #name));
    KELBO2CLI_FUNCTIONS(KELBO2CLI_RESOLVE)
#undef KELBO2CLI_RESOLVE
}

void* PluginLibrary::Resolve(const char* name) const {
    dlerror();
    void* address = dlsym(m_hLibrary, name);
    if (address == nullptr) throw std::runtime_error("plug-in " + m_strPath + " does not export " + name);
    return address;
}

std::string DefaultPluginPath() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string directory = ".";
    if (length > 0) {
        const std::string self(buffer, static_cast<std::size_t>(length));
        const auto slash = self.find_last_of('/');
        if (slash != std::string::npos) directory = slash == 0 ? "" : self.substr(0, slash);
    }
    return directory + "/../plugin/OrvidAccess.Kelbo.so";
}

}  // namespace kelbo2cli
