#include "adapter/postgres/PostgresBackend.h"

#include "runtime/Exception.h"
#include "adapter/core/SecretMask.h"
#include "adapter/postgres/PostgresQueries.h"
#include "adapter/postgres/PostgresReads.h"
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

void PostgresBackend::ReadCurrent(PostgresSession& rSession, const Tags& tags, runtime::ObjectArray& rValues) {
    ReadCurrentValues(rSession, tags, rValues);
}

void PostgresBackend::ReadSeries(PostgresSession& rSession, const Tags& tags, const Observations& observations) {
    postgres::ReadSeries(rSession, tags, observations);
}

SelectedBatch PostgresBackend::SelectBatch(PostgresSession& rSession, const runtime::String& name,
                                           runtime::DateTime hint, const std::int64_t* pNodeId,
                                           const std::string& nodePath) {
    return ReadSelectedBatch(rSession, name, hint, pNodeId, nodePath);
}

void PostgresBackend::ReadBatchValues(PostgresSession& rSession, const Tags& tags, std::int64_t batchId,
                                      runtime::ObjectArray& rValues) {
    postgres::ReadBatchValues(rSession, tags, batchId, rValues);
}

std::vector<runtime::Ref<runtime::ObjectArray>> PostgresBackend::ReadSamples(PostgresSession& rSession,
                                                                             const Tags& tags, std::int64_t from,
                                                                             std::int64_t to, const MemoryCap& cap) {
    return ReadSamplesBetween(rSession, tags, from, to, cap);
}

bool PostgresBackend::LatestTime(PostgresSession& rSession, std::int64_t tagId, std::int64_t& rTime) {
    return ReadLatestTime(rSession, tagId, rTime);
}

runtime::Ref<orvid::BatchInfoList> PostgresBackend::ActiveBatches(PostgresSession& rSession, std::int64_t nodeId,
                                                                   runtime::DateTime start, runtime::DateTime end) {
    return ReadActiveBatches(rSession, nodeId, start, end);
}

}  // namespace historian::postgres
