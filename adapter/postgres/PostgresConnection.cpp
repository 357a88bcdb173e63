/*
 * Turns a configuration text into an open connection, and describes the database it reached. One
 * session is opened first; its server and pin go into the place that later sessions use, and the
 * session itself goes into the store, through which the tree is then read. The connection object
 * is made last, from the finished store and node list.
 */
#include "adapter/postgres/PostgresConnection.h"

#include <libpq-fe.h>

#include "runtime/Exception.h"
#include "adapter/core/Configuration.h"
#include "adapter/core/FailureLog.h"
#include "adapter/core/SecretMask.h"
#include "adapter/postgres/PostgresSocket.h"
#include "adapter/postgres/PostgresTree.h"

namespace historian::postgres {

namespace {

runtime::Ref<PostgresConnection> OpenConfigured(const runtime::String& configuration) {
    const Configuration parsed = Configuration::Parse(configuration);
    if (parsed.backend != Configuration::Backend::PostgreSQL) {
        throw runtime::ArgumentException(runtime::String(u"The configuration does not choose Backend=PostgreSQL."));
    }
    auto hLog = std::make_shared<LogWriter>(parsed.logPath, parsed.logLevel);
    SessionOptions options;
    options.readTimeoutSeconds = parsed.readTimeoutSeconds;
    options.maxStandbyLagSeconds = parsed.maxStandbyLagSeconds;
    options.prepared = parsed.preparedStatements;
    // Copies the shared pointer, so moving hLog into the store below leaves the sessions'
    // reference intact.
    options.hLog = hLog;
    std::unique_ptr<PostgresSession> hSession = PostgresBackend::OpenSession(parsed.connection, options);
    // Must be built before hSession is moved into the store, as it reads the session's server and
    // pin. The process id is the one OpenAnother compares later.
    ServerPlace place{parsed.connection, hSession->Server(), hSession->Pin(), options, CurrentProcessId()};
    auto hStore = std::make_shared<PostgresStore>(std::move(place), std::move(hSession), std::move(hLog),
                                                  static_cast<std::size_t>(parsed.SessionLimit()));
    auto hNodes = std::make_shared<const NodeList>(
        hStore->Within([&](PostgresSession& rSession) { return LoadTree(rSession, hStore); }));
    hStore->SetParallelReads(static_cast<std::size_t>(parsed.parallelReads));
    return runtime::New<PostgresConnection>(std::move(hStore), std::move(hNodes), MemoryCap(parsed.memoryLimit));
}

}  // namespace

runtime::Ref<PostgresConnection> PostgresConnection::Open(const runtime::String& configuration) {
    try {
        return OpenConfigured(configuration);
    } catch (const std::exception& e) {
        // Takes the configuration text because the failure may lie in parsing it, before a log
        // writer exists. The bare throw then passes the exception on with its type kept.
        LogOpenFailure(configuration, PostgresBackend::kCalls.open, MaskSecrets(e.what()));
        throw;
    }
}

std::string PostgresConnection::Describe() const {
    return Data().Read(u"PostgresConnection::Describe", [](PostgresSession& rSession) {
        const char* database = PQdb(rSession.Handle());
        return "database '" + std::string(database != nullptr ? database : "?") + "' on " + rSession.Server() +
               (rSession.IsStandby() ? " (a standby)" : " (a primary)");
    });
}

}  // namespace historian::postgres
