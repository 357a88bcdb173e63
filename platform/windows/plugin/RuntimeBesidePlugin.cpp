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

// A delayed import that cannot be resolved stops the host at the plug-in's
// first call into it.  So the plug-in refuses to load, as it would with an
// ordinary import, when the runtime library is not beside it; LoadLibraryW
// then fails and the host carries on.  Only the file is looked at here: no
// library is loaded while the system holds its loader lock.
extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return TRUE;  // nothing to check against; the hook decides later
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    path.resize(path.find_last_of(L"\\/") + 1);
    path += platform::Widen(KELBO_DELAYED_RUNTIME);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
