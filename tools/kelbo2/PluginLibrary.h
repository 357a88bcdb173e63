// Loads the plug-in file by its path, as a host application does, and
// resolves the functions the tool calls.
#pragma once

#include <string>

#include "tools/kelbo2/Api.h"

namespace kelbo2cli {

class PluginLibrary {
public:
    // Loads the file at `path` and resolves every function of Api; throws
    // std::runtime_error naming the file and the reason when either fails.
    explicit PluginLibrary(const std::string& path);
    // The library is deliberately left loaded: the access library modules it
    // loads stay in the process, and objects they made may still refer to it
    // until the process ends.
    ~PluginLibrary() = default;
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const Api& Functions() const { return m_api; }

private:
    void* Resolve(const char* name) const;

    std::string m_strPath;
    void* m_hLibrary = nullptr;
    Api m_api;
};

// The file name suffix of a shared library on this platform: ".so" or ".dll".
#if defined(_WIN32)
constexpr const char* kSharedLibrarySuffix = ".dll";
#else
constexpr const char* kSharedLibrarySuffix = ".so";
#endif

// The plug-in path used without --plugin: ../plugin/OrvidAccess.Kelbo.so
// relative to the directory of the running executable, as in the build tree,
// or ../lib/orvid-kelbo/OrvidAccess.Kelbo.so, as installed, when only that
// one exists.
std::string DefaultPluginPath();

}  // namespace kelbo2cli
