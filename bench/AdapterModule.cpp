/*
 * Finds the library file in the folder of the given plug-in, loads it and hands back the
 * descriptor its entry function returns.
 */
#include "bench/AdapterModule.h"

#include <stdexcept>

#include "platform/Platform.h"

namespace bench {

const orvid::ModuleDescriptor& AdapterModule(const std::string& pluginPath) {
    const std::string path =
        platform::JoinPath(platform::DirectoryOf(platform::AbsolutePath(pluginPath)), "OrvidAccess.Adapter.dll");
    std::string reason;
    const platform::ModuleHandle module = platform::LoadModuleFile(path, &reason);
    if (module.native == nullptr) throw std::runtime_error("cannot load " + path + ": " + reason);
    auto entry =
        reinterpret_cast<orvid::ModuleEntryFunction>(platform::FindModuleSymbol(module, ORVID_ACCESS_MODULE_ENTRY));
    // A missing symbol is ruled out first, because the second test already calls the entry.
    if (entry == nullptr || entry()->CreateConnection == nullptr) {
        throw std::runtime_error(path + " offers no connection");
    }
    return *entry();
}

}  // namespace bench
