/*
 * Opens the server sessions of a connection and words the errors when that fails. The first
 * session starts from the bare connection string and passes a schema check; a later one takes the
 * place recorded from it, pinned server included, and skips that check. Either way the clock
 * starts before the statements are prepared.
 */
#include "adapter/postgres/PostgresBackend.h"

#include "runtime/Exception.h"
#include "adapter/core/SecretMask.h"
#include "adapter/postgres/PostgresSchema.h"
#include "adapter/postgres/PostgresSocket.h"

namespace historian::postgres {

const CallNames PostgresBackend::kCalls = HISTORIAN_CALL_NAMES(Postgres);

std::unique_ptr<PostgresSession> PostgresBackend::OpenSession(const std::string& conninfo,
                                                              const SessionOptions& options) {
    std::unique_ptr<PostgresSession> hSession = PostgresSession::Connect(conninfo, options);
    hSession->StartClock();
    // Comes before the statements are prepared, since they name the schema's tables and columns: a
    // mismatch is then reported by the check and not by a failed prepare.
    CheckSchema(*hSession);
    hSession->PrepareStatements();
    return hSession;
}

std::unique_ptr<PostgresSession> PostgresBackend::OpenAnother(const ServerPlace& place) {
    // Tested before connecting, so that a forked child gets this message and no session.
    if (CurrentProcessId() != place.process) {
        throw runtime::IOException(runtime::String::FromUtf8(MaskSecrets(
            "The connection to the PostgreSQL server " + place.server +
            " was opened by another process (this one was made from it by fork()) and serves only that one;"
            " open a connection of this process's own.")));
    }
    try {
        std::unique_ptr<PostgresSession> hSession = PostgresSession::Connect(place.conninfo, place.options, &place.pin);
        hSession->StartClock();
        hSession->PrepareStatements();
        return hSession;
    } catch (const runtime::IOException& e) {
        throw runtime::IOException(runtime::String::FromUtf8(MaskSecrets(
            "The connection to the PostgreSQL server " + place.server + " cannot open another session: " + e.what())));
    }
}

void PostgresBackend::ThrowLost(const ServerPlace& place) {
    throw runtime::IOException(runtime::String::FromUtf8(MaskSecrets(
        "The connection to the PostgreSQL server " + place.server + " was lost. Open the connection again.")));
}

}  // namespace historian::postgres
