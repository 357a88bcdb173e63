// The plug-in imports the runtime library lazily (delay-loaded), and this
// hook loads it from the plug-in's own folder at its first use.  Windows
// looks for a DLL's ordinary imports beside the host program, not beside the
// DLL, so a host that loads the plug-in by its full path with a plain
// LoadLibraryW from a folder of its own would otherwise fail with "module not
// found".  The plug-in imports only functions of the runtime, which is what
// a delayed import can carry.
#include <windows.h>

#include <delayimp.h>

#include <string>

#include "platform/Platform.h"
#include "platform/windows/WideText.h"

namespace {

FARPROC WINAPI LoadBesideThePlugin(unsigned notification, PDelayLoadInfo pInfo) {
    if (notification != dliNotePreLoadLibrary || pInfo == nullptr || pInfo->szDll == nullptr) return nullptr;
    const std::string self = platform::OwnModulePath();
    if (self.empty()) return nullptr;
    const std::string path = platform::JoinPath(platform::DirectoryOf(self), pInfo->szDll);
    // Its own imports, if it had any, would be looked for beside it too.
    HMODULE module = LoadLibraryExW(platform::Widen(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(module));
}

}  // namespace

// Read by the C runtime's delay-load helper before it loads a delayed DLL;
// what it returns is used instead of a search by name.
// <delayimp.h> declares it with C linkage; this defines it.
PfnDliHook __pfnDliNotifyHook2 = LoadBesideThePlugin;
