#include "tests/integration/PluginFunctions.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tests/support/TestPlatform.h"

namespace endtoend {

void Require(kelbo2_status_enum status, const char* call) {
    if (status != KELBO2_STATUS_OK)
        throw std::runtime_error(std::string(call) + " answered status " + std::to_string(static_cast<int>(status)));
}

std::string PluginDirectory() {
    const char* directory = std::getenv("KELBO_PLUGIN_DIR");
    if (directory == nullptr || *directory == '\0') throw std::runtime_error("KELBO_PLUGIN_DIR is not set");
    return directory;
}

namespace {

PluginFunctions Load() {
#if defined(_WIN32)
    const char* const fileName = "OrvidAccess.Kelbo.dll";
#else
    const char* const fileName = "OrvidAccess.Kelbo.so";
#endif
    const std::string path = testplatform::JoinPath(PluginDirectory(), fileName);
    // Kept loaded until the process ends, as the modules it loads are.
    std::string error;
    void* library = testplatform::LoadLibraryFile(path, &error);
    if (library == nullptr) throw std::runtime_error("cannot load " + path + ": " + error);
    PluginFunctions functions;
#define KELBO2_RESOLVE(name)                                                                  \
    functions.name = reinterpret_cast<decltype(functions.name)>(                              \
        testplatform::FindLibrarySymbol(library, "kelbo2_" #name));                           \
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
