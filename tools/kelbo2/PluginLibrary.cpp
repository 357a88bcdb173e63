#include "tools/kelbo2/PluginLibrary.h"

#if defined(_WIN32)
#include <windows.h>

#include "platform/windows/WideText.h"
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <climits>
#include <stdexcept>

namespace kelbo2cli {

#if defined(_WIN32)

using platform::Narrow;
using platform::Widen;

PluginLibrary::PluginLibrary(const std::string& path) : m_strPath(path) {
    // A bare file name would make the loader search the system's directories;
    // the full path names exactly the file the user means.  It is loaded as
    // most hosts load it, with a plain LoadLibraryW and no search path of its
    // own: the plug-in finds what lies beside it by itself.
    const std::wstring wide = Widen(path);
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(needed, L'\0');
    const DWORD written = needed ? GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr) : 0;
    full.resize(written);
    HMODULE module = written ? LoadLibraryW(full.c_str()) : nullptr;
    if (module == nullptr) {
        const std::string reason = platform::LastErrorText();
        throw std::runtime_error("cannot load plug-in " + (written ? Narrow(full) : path) + ": " + reason);
    }
    m_hLibrary = reinterpret_cast<void*>(module);
#define KELBO2CLI_RESOLVE(name) \
    m_api.name = reinterpret_cast<decltype(m_api.name)>(Resolve("kelbo2_" #name));
    KELBO2CLI_FUNCTIONS(KELBO2CLI_RESOLVE)
#undef KELBO2CLI_RESOLVE
}

void* PluginLibrary::Resolve(const char* name) const {
    void* address = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_hLibrary), name));
    if (address == nullptr) throw std::runtime_error("plug-in " + m_strPath + " does not export " + name);
    return address;
}

std::string DefaultPluginPath() {
    std::wstring self(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
        if (n == 0) {
            self.clear();
            break;
        }
        if (n < self.size()) {
            self.resize(n);
            break;
        }
        self.resize(self.size() * 2);
    }
    const auto slash = self.find_last_of(L"\\/");
    const std::string directory = slash == std::wstring::npos ? "." : Narrow(self.substr(0, slash));
    // The Windows folder holds the program beside the plug-in.
    return directory + "\\OrvidAccess.Kelbo.dll";
}

#else

PluginLibrary::PluginLibrary(const std::string& path) : m_strPath(path) {
    // A bare file name would make dlopen search the library path; a host names
    // the file it means.
    const std::string exact = path.find('/') == std::string::npos ? "./" + path : path;
    m_hLibrary = dlopen(exact.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_hLibrary == nullptr) {
        const char* reason = dlerror();
        throw std::runtime_error("cannot load plug-in " + path + ": " + (reason ? reason : "unknown reason"));
    }
#define KELBO2CLI_RESOLVE(name) \
    m_api.name = reinterpret_cast<decltype(m_api.name)>(Resolve("kelbo2_" #name));
    KELBO2CLI_FUNCTIONS(KELBO2CLI_RESOLVE)
#undef KELBO2CLI_RESOLVE
}

void* PluginLibrary::Resolve(const char* name) const {
    dlerror();
    void* address = dlsym(m_hLibrary, name);
    if (address == nullptr) throw std::runtime_error("plug-in " + m_strPath + " does not export " + name);
    return address;
}

std::string DefaultPluginPath() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string directory = ".";
    if (length > 0) {
        const std::string self(buffer, static_cast<std::size_t>(length));
        const auto slash = self.find_last_of('/');
        if (slash != std::string::npos) directory = slash == 0 ? "" : self.substr(0, slash);
    }
    return directory + "/../plugin/OrvidAccess.Kelbo.so";
}

#endif

}  // namespace kelbo2cli
