// A host application for the lifecycle tests.  It loads the plug-in file named
// by its first argument, as a host does, and runs the commands that follow,
// printing one line per command:
//   init, uninit        kelbo2_initialize / kelbo2_uninitialize
//   open                opens a connection with an empty configuration and
//                       names its first top-level node
//   remove:PATH         deletes a file
//   config:TEXT         kelbo2_updateConfiguration with TEXT; prints the
//                       bytes handed back in hex
//   confighex:HEX       the same with the bytes that HEX spells, for texts
//                       that are not UTF-8 (a Windows command line is UTF-16
//                       and cannot carry them)
//   configsecret:N      the same with a text of N bytes that holds a
//                       password; prints the length handed back
//   children            whether this process has any child process (POSIX:
//                       a child that ended and was not waited for counts)
//   fds                 how many files this process holds open
//   leakfd:PATH         opens PATH and keeps it open without close-on-exec,
//                       as a careless host would (POSIX only)
// A failing call whose out-parameter was written anyway is marked "written".
// On Windows the arguments are taken as UTF-16 and handed on as UTF-8.
#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/TestPlatform.h"
#include "kelbo2.h"

namespace {

struct Api {
    decltype(&kelbo2_initialize) initialize;
    decltype(&kelbo2_uninitialize) uninitialize;
    decltype(&kelbo2_updateConfiguration) updateConfiguration;
    decltype(&kelbo2_connectionOpen) connectionOpen;
    decltype(&kelbo2_connectionClose) connectionClose;
    decltype(&kelbo2_connectionGetNumNodes) connectionGetNumNodes;
    decltype(&kelbo2_connectionGetNode) connectionGetNode;
    decltype(&kelbo2_nodeGetName) nodeGetName;
    decltype(&kelbo2_stringCopy) stringCopy;
    decltype(&kelbo2_stringFree) stringFree;
};

template <class F>
bool Bind(void* plugin, const char* name, F* pFunction) {
    *pFunction = reinterpret_cast<F>(testplatform::FindLibrarySymbol(plugin, name));
    if (*pFunction == nullptr) std::fprintf(stderr, "the plug-in does not export %s\n", name);
    return *pFunction != nullptr;
}

bool BindAll(void* plugin, Api* pApi) {
    return Bind(plugin, "kelbo2_initialize", &pApi->initialize) &&
           Bind(plugin, "kelbo2_uninitialize", &pApi->uninitialize) &&
           Bind(plugin, "kelbo2_updateConfiguration", &pApi->updateConfiguration) &&
           Bind(plugin, "kelbo2_connectionOpen", &pApi->connectionOpen) &&
           Bind(plugin, "kelbo2_connectionClose", &pApi->connectionClose) &&
           Bind(plugin, "kelbo2_connectionGetNumNodes", &pApi->connectionGetNumNodes) &&
           Bind(plugin, "kelbo2_connectionGetNode", &pApi->connectionGetNode) &&
           Bind(plugin, "kelbo2_nodeGetName", &pApi->nodeGetName) &&
           Bind(plugin, "kelbo2_stringCopy", &pApi->stringCopy) && Bind(plugin, "kelbo2_stringFree", &pApi->stringFree);
}

const char* StatusName(kelbo2_status_enum status) {
    switch (status) {
        case KELBO2_STATUS_OK: return "OK";
        case KELBO2_STATUS_ERROR: return "ERROR";
        case KELBO2_STATUS_INVALID_ARGUMENT: return "INVALID_ARGUMENT";
        case KELBO2_STATUS_NOT_SUPPORTED: return "NOT_SUPPORTED";
        case KELBO2_STATUS_BUFFER_TOO_SMALL: return "BUFFER_TOO_SMALL";
    }
    return "UNKNOWN";
}

// Takes the handle's bytes and frees it.
std::string TakeString(const Api& api, kelbo2_string_struct* hString) {
    unsigned int uLength = 0;
    std::string bytes;
    if (api.stringCopy(hString, nullptr, &uLength) == KELBO2_STATUS_BUFFER_TOO_SMALL) {
        bytes.resize(uLength);
        if (api.stringCopy(hString, bytes.data(), &uLength) != KELBO2_STATUS_OK) bytes = "<copy failed>";
    }
    api.stringFree(hString);
    return bytes;
}

// Distinct addresses that no call would write, to see whether a failing call
// wrote its out-parameter.
char g_connectionMarker;
char g_stringMarker;

std::string FirstNodeName(const Api& api, kelbo2_connection_struct* hConnection) {
    unsigned int uNumNodes = 0;
    kelbo2_node_struct* hNode = nullptr;
    kelbo2_string_struct* hName = nullptr;
    if (api.connectionGetNumNodes(hConnection, &uNumNodes) != KELBO2_STATUS_OK || uNumNodes == 0) return "<no node>";
    if (api.connectionGetNode(hConnection, 0, &hNode) != KELBO2_STATUS_OK) return "<no node>";
    if (api.nodeGetName(hNode, &hName) != KELBO2_STATUS_OK) return "<no name>";
    return TakeString(api, hName);
}

std::string Open(const Api& api) {
    auto* hConnection = reinterpret_cast<kelbo2_connection_struct*>(&g_connectionMarker);
    const kelbo2_status_enum status = api.connectionOpen("", &hConnection);
    if (status != KELBO2_STATUS_OK) {
        const bool written = hConnection != reinterpret_cast<kelbo2_connection_struct*>(&g_connectionMarker);
        return std::string("open ") + StatusName(status) + (written ? " written" : "");
    }
    const std::string name = FirstNodeName(api, hConnection);
    api.connectionClose(hConnection);
    return "open OK " + name;
}

std::string UpdateConfiguration(const Api& api, const std::string& text) {
    auto* hNew = reinterpret_cast<kelbo2_string_struct*>(&g_stringMarker);
    const kelbo2_status_enum status = api.updateConfiguration(text.c_str(), &hNew);
    if (status != KELBO2_STATUS_OK) {
        const bool written = hNew != reinterpret_cast<kelbo2_string_struct*>(&g_stringMarker);
        return std::string("config ") + StatusName(status) + (written ? " written" : "");
    }
    return "config OK " + testplatform::Hex(TakeString(api, hNew));
}

std::string Unhex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

std::string Children() {
#if defined(_WIN32)
    // A Windows process leaves nothing behind for its parent to collect.
    return "children unsupported";
#else
    const pid_t pid = waitpid(-1, nullptr, WNOHANG);
    if (pid < 0 && errno == ECHILD) return "children none";
    return pid == 0 ? "children running" : "children exited";
#endif
}

// A configuration of about `length` bytes whose password comes first.
std::string SecretConfiguration(std::size_t length) {
    std::string text = "Backend=PostgreSQL;Connection={host=db password=Zq7Secret options='";
    if (text.size() + 2 < length) text.append(length - text.size() - 2, 'x');
    return text + "'}";
}

std::string UpdateLongConfiguration(const Api& api, std::size_t length) {
    kelbo2_string_struct* hNew = nullptr;
    const kelbo2_status_enum status = api.updateConfiguration(SecretConfiguration(length).c_str(), &hNew);
    if (status != KELBO2_STATUS_OK) return std::string("config ") + StatusName(status);
    return "config OK length " + std::to_string(TakeString(api, hNew).size());
}

std::string LeakDescriptor(const std::string& path) {
#if defined(_WIN32)
    (void)path;
    return "leakfd unsupported";
#else
    const int fd = open(path.c_str(), O_RDONLY);
    return fd >= 0 ? "leakfd OK" : "leakfd FAILED";
#endif
}

std::string Run(const Api& api, const std::string& command) {
    if (command == "init") return std::string("init ") + StatusName(api.initialize());
    if (command == "uninit") return std::string("uninit ") + StatusName(api.uninitialize());
    if (command == "open") return Open(api);
    if (command == "children") return Children();
    if (command == "fds") return "fds " + std::to_string(testplatform::OpenHandleCount());
    if (command.rfind("leakfd:", 0) == 0) return LeakDescriptor(command.substr(7));
    if (command.rfind("configsecret:", 0) == 0) return UpdateLongConfiguration(api, std::stoul(command.substr(13)));
    if (command.rfind("remove:", 0) == 0) {
        return testplatform::RemovePath(command.substr(7)) ? "remove OK" : "remove FAILED";
    }
    if (command.rfind("config:", 0) == 0) return UpdateConfiguration(api, command.substr(7));
    if (command.rfind("confighex:", 0) == 0) return UpdateConfiguration(api, Unhex(command.substr(10)));
    return "unknown command " + command;
}

int Main(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: lifecycle_host PLUGIN-FILE COMMAND...\n");
        return 2;
    }
    std::string error;
    void* plugin = testplatform::LoadLibraryFile(arguments[1], &error);
    if (plugin == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", arguments[1].c_str(), error.c_str());
        return 2;
    }
    Api api{};
    if (!BindAll(plugin, &api)) return 2;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        std::printf("%s\n", Run(api, arguments[i]).c_str());
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(testplatform::Narrow(argv[i]));
    return Main(arguments);
}
#else
int main(int argc, char** argv) { return Main(std::vector<std::string>(argv, argv + argc)); }
#endif
