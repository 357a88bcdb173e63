/*
 * Builds a connection from its configuration text, in an order where each step needs the one
 * before: open and check the file, open the log, build the store, report damaged rows, load the
 * tree. Open wraps this so that a failure at any step is logged and then raised again.
 */
#include "adapter/sqlite/SqliteConnection.h"

#include "runtime/Exception.h"
#include "adapter/core/Configuration.h"
#include "adapter/core/FailureLog.h"
#include "adapter/sqlite/SkippedRows.h"
#include "adapter/sqlite/TreeLoader.h"

namespace historian::sqlite {

namespace {

runtime::Ref<SqliteConnection> OpenConfigured(const runtime::String& configuration) {
    const Configuration parsed = Configuration::Parse(configuration);
    FilePlace place;
    std::unique_ptr<ReadSession> hFirst =
        SqliteBackend::OpenFirst(parsed.databasePath, parsed.busyTimeoutMilliseconds, place);
    // The log opens only after the file, so a failure of OpenFirst finds no log here and is
    // written by LogOpenFailure instead.
    auto hLog = std::make_unique<LogWriter>(parsed.logPath, parsed.logLevel);
    if (place.mode == ReadMode::Immutable) {
        hLog->Write(SqliteBackend::kCalls.open,
                    runtime::String::FromUtf8("The historian file '" + parsed.databasePath +
                                              "' lies in a folder that cannot be written and has no write-ahead "
                                              "log: it is read as a file that does not change."),
                    orvid::LogLevel::Information);
    }
    // This moves from place, so its mode has to be read above.
    auto hStore = std::make_shared<SqliteStore>(std::move(place), std::move(hFirst), std::move(hLog),
                                                static_cast<std::size_t>(parsed.SessionLimit()));
    hStore->SetParallelReads(static_cast<std::size_t>(parsed.parallelReads));
    ReportSkippedRows(*hStore);
    auto hNodes = std::make_shared<const NodeList>(LoadTree(hStore));
    return runtime::New<SqliteConnection>(std::move(hStore), std::move(hNodes), MemoryCap(parsed.memoryLimit));
}

}  // namespace

runtime::Ref<SqliteConnection> SqliteConnection::Open(const runtime::String& configuration) {
    try {
        return OpenConfigured(configuration);
    } catch (const std::exception& e) {
        // The locals of OpenConfigured are already destroyed here, which is why the configuration
        // is handed over again to find the log.
        LogOpenFailure(configuration, SqliteBackend::kCalls.open, e.what());
        throw;
    }
}

}  // namespace historian::sqlite
