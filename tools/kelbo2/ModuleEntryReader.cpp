/*
 * Loads a module file and reads the descriptor behind its exported entry function, stopping at the
 * first step that fails. Each early return leaves loaded false and, unless the file is absent, a
 * problem text; loaded turns true only after the last test.
 */
#include "tools/kelbo2/ModuleEntryReader.h"

#include "access/ModuleBoundary.h"
#include "platform/Platform.h"

namespace kelbo2cli {

ModuleInfo InspectModuleFile(const std::string& path) {
    ModuleInfo info;
    info.expectedVersion = orvid::kModuleInterfaceVersion;
    info.present = platform::FileExists(path);
    if (!info.present) return info;
    std::string reason;
    const platform::ModuleHandle module = platform::LoadModuleFile(path, &reason);
    if (module.native == nullptr) {
        info.problem = "cannot be loaded: " + reason;
        return info;
    }
    void* entry = platform::FindModuleSymbol(module, ORVID_ACCESS_MODULE_ENTRY);
    if (entry == nullptr) {
        info.problem = std::string("does not export ") + ORVID_ACCESS_MODULE_ENTRY + ": it is no access library module";
        return info;
    }
    const orvid::ModuleDescriptor* pDescriptor = reinterpret_cast<orvid::ModuleEntryFunction>(entry)();
    // The name is tested too, because building a std::string from a null pointer is undefined.
    if (pDescriptor == nullptr || pDescriptor->fullName == nullptr) {
        info.problem = "describes no module at its entry point";
        return info;
    }
    // Name and version are stored before the versions are compared, so a mismatch still reports
    // what the module declared.
    info.fullName = pDescriptor->fullName;
    info.interfaceVersion = pDescriptor->interfaceVersion;
    if (info.interfaceVersion != info.expectedVersion) {
        info.problem = "is built for module boundary version " + std::to_string(info.interfaceVersion) +
                       ", but this plug-in reads version " + std::to_string(info.expectedVersion);
        return info;
    }
    info.loaded = true;
    return info;
}

}  // namespace kelbo2cli
