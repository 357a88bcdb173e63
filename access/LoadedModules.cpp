#include "access/LoadedModules.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace orvid {

namespace {

// The list is the one piece of state shared by all calls; modules may be
// looked up from any thread that opens a connection.
struct ModuleList {
    std::mutex mutex;
    std::vector<const ModuleDescriptor*> modules;
};

ModuleList& List() {
    static ModuleList list;
    return list;
}

std::atomic<ModuleResolveHandler> g_resolveHandler{nullptr};

}  // namespace

const ModuleDescriptor* FindLoadedModule(const std::string& fullName) {
    ModuleList& list = List();
    std::lock_guard<std::mutex> lock(list.mutex);
    for (const ModuleDescriptor* pModule : list.modules) {
        if (pModule->fullName != nullptr && fullName == pModule->fullName) return pModule;
    }
    return nullptr;
}

void AddLoadedModule(const ModuleDescriptor* pModule) {
    ModuleList& list = List();
    std::lock_guard<std::mutex> lock(list.mutex);
    // Two threads may load the same file at once; the loader gives both the
    // same descriptor, which is listed once.
    if (std::find(list.modules.begin(), list.modules.end(), pModule) != list.modules.end()) return;
    list.modules.push_back(pModule);
}

void RemoveLoadedModule(const ModuleDescriptor* pModule) {
    ModuleList& list = List();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.modules.erase(std::remove(list.modules.begin(), list.modules.end(), pModule), list.modules.end());
}

void SetModuleResolveHandler(ModuleResolveHandler handler) noexcept { g_resolveHandler.store(handler); }

const ModuleDescriptor* ResolveModule(const std::string& requestedName) {
    if (const ModuleDescriptor* pLoaded = FindLoadedModule(requestedName)) return pLoaded;
    const ModuleResolveHandler handler = g_resolveHandler.load();
    return handler != nullptr ? handler(requestedName) : nullptr;
}

}  // namespace orvid
