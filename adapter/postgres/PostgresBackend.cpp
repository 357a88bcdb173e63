#include "adapter/postgres/PostgresBackend.h"

#include "runtime/Exception.h"
#include "adapter/core/SecretMask.h"
#include "adapter/postgres/PostgresQueries.h"
#include "adapter/postgres/PostgresSchema.h"

namespace historian::postgres {

const CallNames PostgresBackend::kCalls = HISTORIAN_CALL_NAMES(Postgres);

std::unique_ptr<PostgresSession> PostgresBackend::OpenSession(const std::string& conninfo) {
    std::unique_ptr<PostgresSession> hSession = PostgresSession::Connect(conninfo);
    CheckSchema(*hSession);
    // The reads are index scans whose cost the planner overestimates for
    // many tags at once (a nested loop over the tag array), which starts the
    // JIT compiler: a fifth of a second per read, for no gain on plans like
    // these.  The COPY reads take their times as text, which reads back as
    // the same instant in ISO style only: other styles may name the zone by
    // an abbreviation that means another one.
    hSession->Execute("SET jit = off; SET DateStyle = ISO");
    for (const StatementText* pStatement : kAllStatements) {
        hSession->Prepare(pStatement->name, pStatement->sql, pStatement->parameterCount, pStatement->parameterTypes);
    }
    return hSession;
}

std::unique_ptr<PostgresSession> PostgresBackend::OpenAnother(const ServerPlace& place) {
    std::unique_ptr<PostgresSession> hSession = OpenSession(place.conninfo);
    // With several hosts, libpq may have passed over the connection's server
    // because it has gone away.
    if (hSession->Server() != place.server) ThrowLost(place);
    return hSession;
}

void PostgresBackend::ThrowLost(const ServerPlace& place) {
    throw runtime::IOException(runtime::String::FromUtf8(MaskSecrets(
        "The connection to the PostgreSQL server " + place.server + " was lost. Open the connection again.")));
}

}  // namespace historian::postgres
