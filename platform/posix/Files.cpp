#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/Platform.h"

namespace platform {

std::string OwnModulePath() {
    Dl_info info{};
    // The address of this function lies in the module that linked this copy
    // of the platform layer.
    if (dladdr(reinterpret_cast<void*>(&OwnModulePath), &info) == 0 || info.dli_fname == nullptr) return {};
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) == nullptr) return info.dli_fname;
    return resolved;
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string JoinPath(const std::string& directory, const std::string& fileName) {
    if (directory.empty()) return fileName;
    if (directory.back() == '/') return directory + fileName;
    return directory + "/" + fileName;
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr) return path;
    return JoinPath(buffer, path);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

ModuleHandle LoadModuleFile(const std::string& fullPath, std::string* pError) {
    // Only a path with a directory part is taken, so that the loader never
    // searches its library path for the name.
    if (fullPath.find('/') == std::string::npos) {
        if (pError) *pError = "not a full path: " + fullPath;
        return {};
    }
    void* handle = dlopen(fullPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        if (pError) *pError = reason ? reason : "cannot load " + fullPath;
        return {};
    }
    return ModuleHandle{handle};
}

void* FindModuleSymbol(ModuleHandle module, const char* name) {
    if (module.native == nullptr) return nullptr;
    return dlsym(module.native, name);
}

}  // namespace platform
