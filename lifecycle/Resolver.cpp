#include "lifecycle/Resolver.h"

#include <atomic>

#include "platform/Platform.h"

namespace kelbo {

namespace {

// The number of registrations left; the resolver works while it is above 0.
std::atomic<int> g_registrations{0};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Loads a module file from the plug-in's directory and checks that it is a
// module of this boundary.  A file that fails the checks stays mapped: a
// module is never unloaded, and it has run its initialisers already.
const orvid::ModuleDescriptor* LoadModuleBesidePlugin(const std::string& fileName) {
    const std::string ownPath = platform::OwnModulePath();
    // Without our own path the directory would fall back to a relative one,
    // which the loader would resolve against the current directory.
    if (ownPath.empty()) return nullptr;
    const platform::ModuleHandle module =
        platform::LoadModuleFile(platform::JoinPath(platform::DirectoryOf(ownPath), fileName), nullptr);
    if (module.native == nullptr) return nullptr;
    const auto entry =
        reinterpret_cast<orvid::ModuleEntryFunction>(platform::FindModuleSymbol(module, ORVID_ACCESS_MODULE_ENTRY));
    if (entry == nullptr) return nullptr;
    const orvid::ModuleDescriptor* pModule = entry();
    if (pModule == nullptr || pModule->interfaceVersion != orvid::kModuleInterfaceVersion ||
        pModule->fullName == nullptr) {
        return nullptr;
    }
    orvid::AddLoadedModule(pModule);
    return pModule;
}

}  // namespace

void RegisterResolver() noexcept {
    g_registrations.fetch_add(1);
    orvid::SetModuleResolveHandler(&ResolveModuleBesidePlugin);
}

void UnregisterResolver() noexcept {
    int count = g_registrations.load();
    while (count > 0 && !g_registrations.compare_exchange_weak(count, count - 1)) {
    }
}

bool IsResolverRegistered() noexcept { return g_registrations.load() > 0; }

std::string ModuleFileName(const std::string& requestedName) {
    std::string::size_type end = requestedName.find(',');
    if (end == std::string::npos) end = requestedName.size();
    std::string::size_type begin = 0;
    while (begin < end && IsBlank(requestedName[begin])) ++begin;
    while (end > begin && IsBlank(requestedName[end - 1])) --end;
    const std::string simpleName = requestedName.substr(begin, end - begin);
    if (simpleName.empty() || simpleName.find_first_of(std::string("/\\:\0", 4)) != std::string::npos ||
        simpleName.find("..") != std::string::npos) {
        return {};
    }
    return simpleName + ".dll";
}

const orvid::ModuleDescriptor* ResolveModuleBesidePlugin(const std::string& requestedName) noexcept {
    if (!IsResolverRegistered()) return nullptr;
    // Whatever goes wrong while loading means only that there is no module;
    // the caller reports that in its own terms.
    try {
        const std::string fileName = ModuleFileName(requestedName);
        if (fileName.empty()) return nullptr;
        return LoadModuleBesidePlugin(fileName);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace kelbo
