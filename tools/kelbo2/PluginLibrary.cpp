#include "tools/kelbo2/PluginLibrary.h"

#include <stdexcept>

#include "platform/Platform.h"

namespace kelbo2cli {

PluginLibrary::PluginLibrary(const std::string& path) : m_strPath(path) {
    // A bare file name would make the loader search its own directories; the
    // full path names exactly the file the user means, and lets the plug-in's
    // own dependencies be found beside it.
    std::string reason;
    const platform::ModuleHandle module = platform::LoadModuleFile(platform::AbsolutePath(path), &reason);
    if (module.native == nullptr) throw std::runtime_error("cannot load plug-in " + path + ": " + reason);
    m_hLibrary = module.native;
#define KELBO2CLI_RESOLVE(name) m_api.name = reinterpret_cast<decltype(m_api.name)>(Resolve("kelbo2_" #name));
    KELBO2CLI_FUNCTIONS(KELBO2CLI_RESOLVE)
#undef KELBO2CLI_RESOLVE
}

void* PluginLibrary::Resolve(const char* name) const {
    void* address = platform::FindModuleSymbol(platform::ModuleHandle{m_hLibrary}, name);
    if (address == nullptr) throw std::runtime_error("plug-in " + m_strPath + " does not export " + name);
    return address;
}

std::string DefaultPluginPath() {
    const std::string self = platform::OwnModulePath();
    const std::string folder = self.empty() ? "." : platform::DirectoryOf(self);
    const std::string fileName = std::string("OrvidAccess.Kelbo") + kSharedLibrarySuffix;
    // The Windows folder holds the program beside the plug-in.
    const std::string beside = platform::JoinPath(folder, fileName);
    if (platform::FileExists(beside)) return beside;
    // The build tree keeps the plug-in folder in plugin/ beside bin/; an
    // installation in lib/orvid-kelbo/.
    const std::string parent = platform::JoinPath(folder, "..");
    const std::string built = platform::JoinPath(platform::JoinPath(parent, "plugin"), fileName);
    const std::string installed =
        platform::JoinPath(platform::JoinPath(platform::JoinPath(parent, "lib"), "orvid-kelbo"), fileName);
    return platform::FileExists(built) || !platform::FileExists(installed) ? built : installed;
}

}  // namespace kelbo2cli
