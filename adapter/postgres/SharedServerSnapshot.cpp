#include "adapter/postgres/SharedServerSnapshot.h"

#include <libpq-fe.h>

#if !defined(_WIN32)
#include <poll.h>
#endif

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "adapter/postgres/PostgresBackend.h"

namespace historian::postgres {

namespace {

// Waits up to `milliseconds` for the server's answer on the session's socket.
void WaitForAnswer(PGconn* pConnection, int milliseconds) noexcept {
#if defined(_WIN32)
    (void)pConnection;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    (void)milliseconds;
#else
    pollfd socket{PQsocket(pConnection), POLLIN, 0};
    poll(&socket, 1, milliseconds);
#endif
}

constexpr int kWaitSliceMilliseconds = 10;
constexpr int kFirstVersionExportingOnStandbys = 100000;

constexpr int kFirstVersionWithCurrentSnapshot = 130000;

// The snapshot's own text (xmin:xmax:xip...), which two transactions in the
// same snapshot of the same server share.
const char* SnapshotText(PGconn* pConnection) noexcept {
    return PQserverVersion(pConnection) >= kFirstVersionWithCurrentSnapshot ? "pg_current_snapshot()::text"
                                                                            : "txid_current_snapshot()::text";
}

// Every result of a query sent with PQsendQuery: false when any failed; the
// columns of the one row of the statement that returns rows go to `pValues`.
bool TakeResults(PGconn* pConnection, std::vector<std::string>* pValues) noexcept {
    bool ok = true;
    while (PGresult* pRaw = PQgetResult(pConnection)) {
        const Result result(pRaw);
        const ExecStatusType status = PQresultStatus(pRaw);
        if (status == PGRES_TUPLES_OK && pValues != nullptr && PQntuples(pRaw) == 1) {
            pValues->clear();
            for (int column = 0; column < PQnfields(pRaw); ++column) pValues->emplace_back(PQgetvalue(pRaw, 0, column));
        } else if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            ok = false;
        }
    }
    return ok;
}

}  // namespace

std::unique_ptr<PostgresSession> SharedServerSnapshot::OpenHelper(const ServerPlace& place) {
    return PostgresBackend::OpenAnother(place);
}

SharedServerSnapshot::SharedServerSnapshot(PostgresSession& rFirst, const ServerPlace&) noexcept {
    PGconn* pConnection = rFirst.Handle();
    // Standbys export snapshots from version 10 on.
    if (PQserverVersion(pConnection) < kFirstVersionExportingOnStandbys) return;
    std::vector<std::string> values;
    const std::string sql = std::string("SELECT pg_export_snapshot(), ") + SnapshotText(pConnection);
    if (PQsendQuery(pConnection, sql.c_str()) == 1 && TakeResults(pConnection, &values) && values.size() == 2 &&
        !values[0].empty()) {
        m_id = std::move(values[0]);
        m_text = std::move(values[1]);
        return;
    }
    // Refused: the export cannot run under a savepoint (PostgreSQL exports no
    // subtransaction's snapshot), so the failure ended the transaction, and
    // the read goes on alone in a new one.  The split comes before the read's
    // first statement on the data, so the read still sees one snapshot.
    if (PQtransactionStatus(pConnection) == PQTRANS_INERROR) {
        const std::string restart = std::string("ROLLBACK; BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY") +
                                    (rFirst.Options().prepared ? "" : "; " + rFirst.ReadSettings(true));
        const Result restarted(PQexec(pConnection, restart.c_str()));
    }
}

SharedServerSnapshot::Member::Member(PostgresSession& rHelper, const SharedServerSnapshot& shared,
                                     const ServerPlace&) noexcept
    : m_rHelper(rHelper) {
    PGconn* pConnection = rHelper.Handle();
    // A helper that comes after the first session's last part keeps its
    // session idle for the next read.
    if (shared.m_id.empty() || shared.m_finished.load() || !rHelper.IsUsable()) return;
    // The helper's statements wait within the read timeout from now on.
    rHelper.StartClock();
    char* pQuoted = PQescapeLiteral(pConnection, shared.m_id.c_str(), shared.m_id.size());
    if (pQuoted == nullptr) return;
    // Without prepared statements the reads' settings hold for each
    // transaction only, the helper's too.
    const std::string settings = rHelper.Options().prepared ? "" : "; " + rHelper.ReadSettings(true);
    const std::string sql = std::string("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; SET TRANSACTION SNAPSHOT ") +
                            pQuoted + settings + "; SELECT " + SnapshotText(pConnection);
    PQfreemem(pQuoted);
    if (PQsendQuery(pConnection, sql.c_str()) != 1) return;
    m_begun = true;
    while (PQisBusy(pConnection) == 1) {
        if (shared.m_finished.load()) {
            // Too late: the session, still inside the statement, is closed
            // when it is given back.
            m_abandoned = true;
            return;
        }
        WaitForAnswer(pConnection, kWaitSliceMilliseconds);
        if (PQconsumeInput(pConnection) != 1) return;
    }
    // A pooler may give the helper a connection to another server (another
    // standby behind a balancer), where a snapshot of the same name, if
    // any, is another one: the snapshot's own text tells.
    std::vector<std::string> values;
    m_joined = TakeResults(pConnection, &values) && values.size() == 1 && values[0] == shared.m_text;
}

SharedServerSnapshot::Member::~Member() {
    if (!m_begun || m_abandoned || m_rHelper.IsLost()) return;
    const Result rolledBack(PQexec(m_rHelper.Handle(), "ROLLBACK"));
}

}  // namespace historian::postgres
