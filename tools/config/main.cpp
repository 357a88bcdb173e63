// OrvidAccess.Config.exe CONFIGURATION
//
// Opens the configuration as the access library does and prints what the
// historian holds, or what is wrong with the configuration (exit code 1).
// The plug-in starts the tool with the configuration text as its one argument,
// exactly as the host passed it.
#include <cstdio>
#include <exception>
#include <string>

#include "tools/config/ConfigReport.h"
#include "adapter/Configuration.h"
#include "runtime/Exception.h"
#ifdef KELBO_HAVE_POSTGRESQL
#include "adapter/postgres/PostgresConnection.h"
#endif

namespace {

// A server: where the connection went and its tree, which the report walks
// through the access interface.
int ReportServer(const std::string& configuration) {
#ifdef KELBO_HAVE_POSTGRESQL
    const auto hConnection = historian::postgres::PostgresConnection::Open(runtime::String::FromUtf8(configuration));
    std::printf("PostgreSQL %s\n", hConnection->Describe().c_str());
    config::PrintTree(*hConnection, stdout);
    hConnection->Dispose();
    std::printf("configuration is valid\n");
    return 0;
#else
    (void)configuration;
    throw runtime::NotSupportedException(runtime::String(u"This build has no PostgreSQL backend."));
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: OrvidAccess.Config.exe \"Database=FILE[;Log=FILE][;LogLevel=LEVEL]\"\n"
                   "       OrvidAccess.Config.exe \"Backend=PostgreSQL;Connection={CONNINFO}[;Log=FILE]\"\n", stderr);
        return 2;
    }
    const std::string configuration = argv[1];
    try {
        if (historian::Configuration::PeekBackend(runtime::String::FromUtf8(configuration)) ==
            historian::Backend::PostgreSQL) {
            return ReportServer(configuration);
        }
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
