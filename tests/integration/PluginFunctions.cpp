#include "tests/integration/PluginFunctions.h"

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>

namespace endtoend {

std::string PluginDirectory() {
    const char* directory = std::getenv("KELBO_PLUGIN_DIR");
    if (directory == nullptr || *directory == '\0') throw std::runtime_error("KELBO_PLUGIN_DIR is not set");
    return directory;
}

namespace {

PluginFunctions Load() {
    const std::string path = PluginDirectory() + "/OrvidAccess.Kelbo.so";
    // Kept loaded until the process ends, as the modules it loads are.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw std::runtime_error("cannot load " + path + ": " + dlerror());
    PluginFunctions functions;
#define KELBO2_RESOLVE(name)                                                                         \
    functions.name = reinterpret_cast<decltype(functions.name)>(dlsym(library, "kelbo2_" #name)); \
    if (functions.name != nullptr) ++functions.resolved;
    KELBO2_FOR_EACH_FUNCTION(KELBO2_RESOLVE)
#undef KELBO2_RESOLVE
    return functions;
}

}  // namespace

const PluginFunctions& Plugin() {
    static const PluginFunctions functions = Load();
    return functions;
}

}  // namespace endtoend
