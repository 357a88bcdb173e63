// OrvidAccess.Config.exe CONFIGURATION
//
// Opens the configuration as the access library does and prints what the
// historian holds, or what is wrong with the configuration (exit code 1).
// The plug-in starts the tool with the configuration in double quotes as its
// argument; one such enclosing pair is taken off.
#include <cstdio>
#include <exception>
#include <string>

#include "ConfigReport.h"
#include "runtime/Exception.h"

namespace {

std::string Unquoted(std::string text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: OrvidAccess.Config.exe \"Database=FILE[;Log=FILE][;LogLevel=LEVEL]\"\n", stderr);
        return 2;
    }
    const std::string configuration = Unquoted(argv[1]);
    try {
        const auto hConnection = historian::HistorianConnection::Open(runtime::String::FromUtf8(configuration));
        config::PrintReport(*hConnection, stdout);
        hConnection->Dispose();
        std::printf("configuration is valid\n");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "configuration is not valid: %s\n", e.what());
        return 1;
    }
}
