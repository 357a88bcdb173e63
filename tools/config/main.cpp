// OrvidAccess.Config.exe CONFIGURATION
//
// Opens the configuration as the access library does and prints what the
// historian holds, or what is wrong with the configuration (exit code 1).
// The plug-in starts the tool with the configuration text as its one argument,
// exactly as the host passed it.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/ProgramArguments.h"
#include "tools/config/ConfigReport.h"
#include "runtime/Exception.h"

int main(int argc, char** argv) {
    // In UTF-8 on every platform: the text may name any file.
    const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
    if (arguments.size() != 1) {
        std::fputs("usage: OrvidAccess.Config.exe \"Database=FILE[;Log=FILE][;LogLevel=LEVEL]\"\n", stderr);
        return 2;
    }
    const std::string& configuration = arguments[0];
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
