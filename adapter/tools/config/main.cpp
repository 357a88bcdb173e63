// OrvidAccess.Config.exe CONFIGURATION
// OrvidAccess.Config.exe -
//
// Opens the configuration as the access library does and prints what the
// historian holds, or what is wrong with the configuration (exit code 1).
// The plug-in starts the tool with the configuration text as its one argument,
// exactly as the host passed it; a configuration that holds a password it
// writes to the tool's standard input instead, behind the argument "-", since
// every user of the machine can read a program's arguments.  --help, -h and
// /? show the usage instead: none of them, nor "-", can be a configuration,
// which needs a key=value entry.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/ProgramArguments.h"
#include "adapter/Backends.h"
#include "adapter/core/SecretMask.h"
#include "adapter/tools/config/ConfigReport.h"
#include "runtime/Exception.h"

namespace {

constexpr const char kUsage[] =
    "usage: OrvidAccess.Config.exe \"Database=FILE[;Log=FILE][;LogLevel=LEVEL]\"\n"
    "       OrvidAccess.Config.exe \"Backend=PostgreSQL;Connection={CONNINFO}[;Log=FILE][;LogLevel=LEVEL]\"\n"
    "       OrvidAccess.Config.exe \"Backend=Scenario;File=FILE[;Log=FILE][;LogLevel=LEVEL]\"\n"
    "       OrvidAccess.Config.exe -    (the configuration on standard input)\n";

constexpr const char kHelp[] =
    "\n"
    "Opens the configuration as the access library module OrvidAccess.Adapter.dll\n"
    "does and prints what the historian holds: its nodes, tags, samples and\n"
    "batches.  Exit code 0 when the configuration is valid, 1 when it is not (the\n"
    "reason is printed), 2 for bad usage.\n"
    "\n"
    "  Backend=NAME     Historian (the default), PostgreSQL or Scenario\n"
    "  Database=FILE    the historian file, opened read-only (required for Historian)\n"
    "  Connection=TEXT  a libpq connection string or URI (required for PostgreSQL);\n"
    "                   put it in braces when it holds ';', with '}' as '}}'\n"
    "  File=FILE        the scenario file (required for Scenario)\n"
    "  Log=FILE         the file log lines are appended to (else standard error)\n"
    "  LogLevel=LEVEL   Error, Warning, Information or Verbose (the default)\n"
    "\n"
    "Entries are separated by ';', keys are case-insensitive, and a relative path\n"
    "is taken relative to the working directory.  Give a configuration that holds\n"
    "a password on standard input, with the argument '-': any user of the machine\n"
    "can read a program's arguments.  A password is never printed.\n";

bool IsHelp(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0 ||
           std::strcmp(argument, "/?") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // In UTF-8 on every platform: the text may name any file.
    const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
    if (arguments.size() == 1 && IsHelp(arguments[0].c_str())) {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (arguments.size() != 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string configuration = arguments[0] == "-" ? platform::ReadStandardInput() : arguments[0];
    // Every message printed from here on, the module's log lines on standard
    // error included, hides what it shows of the configuration's passwords.
    historian::RememberSecrets(configuration);
    try {
        const auto hConnection = historian::OpenConnection(runtime::String::FromUtf8(configuration));
        if (auto* pFile = dynamic_cast<historian::sqlite::SqliteConnection*>(hConnection.get())) {
            config::PrintReport(*pFile, stdout);
        } else {
            // A server or a scenario: its tree, walked through the access
            // interface.
            std::printf("%s\n", historian::Describe(*hConnection).c_str());
            config::PrintTree(*hConnection, stdout);
        }
        hConnection->Dispose();
        std::printf("configuration is valid\n");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "configuration is not valid: %s\n", historian::MaskSecrets(e.what()).c_str());
        return 1;
    }
}
