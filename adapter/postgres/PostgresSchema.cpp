/*
 * Reads the version of the historian schema from its table, refuses a database whose version lies
 * outside the supported range, and runs the steps that bring an older schema up to date. Version 0
 * stands for a database without a recorded version, so both the check and the steps can start from
 * the number read.
 */
#include "adapter/postgres/PostgresSchema.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <string>

#include "runtime/Exception.h"
#include "adapter/postgres/PostgresSchemaSql.h"

namespace historian::postgres {

namespace {

constexpr const char kUndefinedTable[] = "42P01";

// The text closes a quotation mark that the caller has opened: a database named plant gives plant'
// on, followed by the server.
std::string DatabaseName(PostgresSession& rSession) {
    const char* name = PQdb(rSession.Handle());
    return std::string(name != nullptr ? name : "?") + "' on " + rSession.Server();
}

}  // namespace

// Gives 0 when the table is missing and also when it is empty, as max over no rows is one row with
// NULL. Any other failure throws.
int ReadSchemaVersion(PostgresSession& rSession) {
    const char* const what = "The schema version cannot be read";
    rSession.Send("SELECT max(version) FROM historian_schema_version", what);
    int version = -1;
    bool missing = false;
    std::string reason;
    // Read to the closing null even after a failure, so that the connection can take the next
    // statement.
    while (const Result hResult = rSession.NextResult(what)) {
        pg_result* pResult = hResult.get();
        if (PQresultStatus(pResult) == PGRES_TUPLES_OK && PQntuples(pResult) == 1) {
            version = PQgetisnull(pResult, 0, 0) != 0 ? 0 : std::atoi(PQgetvalue(pResult, 0, 0));
            continue;
        }
        const char* state = PQresultErrorField(pResult, PG_DIAG_SQLSTATE);
        missing = state != nullptr && std::string(state) == kUndefinedTable;
        reason = PQresultErrorMessage(pResult);
    }
    if (missing) return 0;
    // Still -1 when no result carried a version.
    if (version < 0) rSession.Fail(what, reason.empty() ? PQerrorMessage(rSession.Handle()) : reason.c_str());
    return version;
}

void CheckSchema(PostgresSession& rSession) {
    const int version = ReadSchemaVersion(rSession);
    if (version == 0) {
        throw runtime::FileLoadException(runtime::String::FromUtf8(
            "The database '" + DatabaseName(rSession) +
            " holds no historian schema (no table historian_schema_version); kelbo-load writes one."));
    }
    if (version < kOldestSchemaVersion || version > kSchemaVersion) {
        throw runtime::FileLoadException(runtime::String::FromUtf8(
            "The historian database '" + DatabaseName(rSession) + " has schema version " + std::to_string(version) +
            ", but this module reads versions " + std::to_string(kOldestSchemaVersion) + " to " +
            std::to_string(kSchemaVersion) +
            (version > kSchemaVersion ? "; it needs a newer module." : "; load it again with kelbo-load.")));
    }
}

// Entry i of kSchemaSteps leads from version i to i + 1, so the order matters. If kSchemaVersion
// were 4, a start from 2 would run entries 2 and 3, reported as steps 3 and 4; a start from 4
// would run none.
void ApplySchemaSteps(PostgresSession& rSession, int from) {
    for (int step = from; step < kSchemaVersion; ++step) {
        const std::string what = "Schema step " + std::to_string(step + 1) + " failed";
        rSession.Execute(kSchemaSteps[step], what.c_str());
    }
}

}  // namespace historian::postgres
