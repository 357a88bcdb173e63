/*
 * Starts and stops PostgreSQL clusters through a script and gives a test a database of its own on
 * one of them. A state file ties the steps together: RunScript passes its path to the script, and
 * Cluster::Read then turns its KEY=value lines into the connection strings used for all SQL here.
 * Execute and the public QueryText open a connection per call, so no session state carries over
 * between them. Failures surface as std::runtime_error, except in the TestDatabase destructor.
 */
#include "tests/postgres/PostgresTestServer.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "adapter/tools/load/HistorianLoader.h"

namespace pgtest {

namespace {

struct ConnectionCloser {
    void operator()(PGconn* pConnection) const noexcept { PQfinish(pConnection); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;

// The handle owns the connection before its status is tested: libpq returns an object for a failed
// attempt too, which holds the error text and still needs PQfinish.
Connection Connect(const std::string& conninfo) {
    Connection hConnection(PQconnectdb(conninfo.c_str()));
    if (PQstatus(hConnection.get()) != CONNECTION_OK) {
        throw std::runtime_error(std::string("cannot connect to the test server: ") + PQerrorMessage(hConnection.get()));
    }
    return hConnection;
}

// Both texts belong to pResult, so they are copied before PQclear. No rows and an SQL NULL both
// give "", while a statement that returns no row set throws.
std::string QueryText(PGconn* pConnection, const std::string& sql) {
    PGresult* pResult = PQexec(pConnection, sql.c_str());
    if (PQresultStatus(pResult) != PGRES_TUPLES_OK) {
        const std::string reason = PQresultErrorMessage(pResult);
        PQclear(pResult);
        throw std::runtime_error(sql + ": " + reason);
    }
    const std::string value = PQntuples(pResult) > 0 ? PQgetvalue(pResult, 0, 0) : "";
    PQclear(pResult);
    return value;
}

std::string Said(const std::vector<std::string>& arguments) {
    std::string text = "pg-cluster.sh";
    for (const std::string& argument : arguments) text += " " + argument;
    return text;
}

#if defined(_WIN32)
// Under Wine a Unix program started from here would end with exit status 0
// whatever it returned, so the host agent runs the script and answers with
// its exit status and output.
void RunScript(const std::vector<std::string>& arguments) {
    static std::atomic<int> counter{0};
    // Process id and counter keep the requests of parallel test processes and threads apart, as in
    // "4242-0" and "4242-1".
    const std::string base =
        std::string(KELBO_PG_AGENT_DIR) + "/" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    {
        std::ofstream request(base + ".tmp", std::ios::binary);
        for (const std::string& argument : arguments) request << argument << '\n';
        if (!request) throw std::runtime_error("cannot write the request " + base + ".tmp");
    }
    // The rename publishes the request in one step, so the agent cannot pick up a half-written
    // one. The block above has closed the stream by now, as Windows does not rename a file held
    // open that way.
    if (std::rename((base + ".tmp").c_str(), (base + ".request").c_str()) != 0) {
        throw std::runtime_error("cannot hand the request " + base + " to the host agent");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    std::ifstream status;
    // Each pass tries to open the status file again. Its appearance is the signal that the script
    // has ended, so the output must be complete by then.
    while (status.open(base + ".status"), !status) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the host agent did not answer " + Said(arguments) + " within 5 minutes (" +
                                     KELBO_PG_AGENT_DIR + "/agent.log)");
        }
        status.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // An empty status file leaves -1 here and so counts as a failure.
    int code = -1;
    status >> code;
    status.close();
    std::ifstream outputFile(base + ".output");
    std::stringstream output;
    output << outputFile.rdbuf();
    outputFile.close();
    // The answer files go before the exit status is judged, so a failed run leaves none behind
    // either.
    std::remove((base + ".status").c_str());
    std::remove((base + ".output").c_str());
    if (code != 0) {
        throw std::runtime_error(Said(arguments) + " failed with exit status " + std::to_string(code) + ": " +
                                 output.str());
    }
}
#else
void RunScript(const std::vector<std::string>& arguments) {
    // Single quotes keep paths with spaces whole, so neither the script's path nor an argument may
    // contain one.
    std::string command = std::string("bash '") + KELBO_PG_CLUSTER_SCRIPT + "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + Said(arguments));
}
#endif

std::string Unquote(std::string value) {
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') value = value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

Cluster Cluster::Read(const std::string& stateFile) {
    std::ifstream in(stateFile);
    if (!in) throw std::runtime_error("no PostgreSQL test cluster: " + stateFile + " is missing (run through ctest)");
    Cluster cluster;
    cluster.stateFile = stateFile;
    for (std::string line; std::getline(in, line);) {
        // The first '=' splits the line, as values contain more of them: PRIMARY='host=a port=5'
        // gives the key PRIMARY and the value host=a port=5. Unknown keys are ignored.
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = Unquote(line.substr(equals + 1));
        if (key == "PRIMARY") cluster.primary = value;
        if (key == "STANDBY") cluster.standby = value;
        if (key == "PRIMARY_PORT") cluster.primaryPort = value;
        if (key == "STANDBY_PORT") cluster.standbyPort = value;
        if (key == "CA_FILE") cluster.caFile = value;
        if (key == "OTHER_CA_FILE") cluster.otherCaFile = value;
    }
    if (cluster.primary.empty()) throw std::runtime_error("the cluster state " + stateFile + " names no primary");
    return cluster;
}

// The state file is read at the first call only; if that throws, the next call tries again.
const Cluster& Cluster::Shared() {
    static const Cluster cluster = Read(KELBO_PG_CLUSTER_STATE);
    return cluster;
}

const Cluster& Cluster::SharedTls() {
    static const Cluster cluster = Read(KELBO_PG_TLS_CLUSTER_STATE);
    return cluster;
}

Cluster Cluster::Start(const std::string& stateFile, bool standby) {
    std::vector<std::string> arguments{"start", stateFile};
    if (!standby) arguments.push_back("--no-standby");
    RunScript(arguments);
    return Read(stateFile);
}

void Cluster::Stop(const std::string& stateFile) { RunScript({"stop", stateFile}); }

void Cluster::StopServer(const std::string& stateFile, const char* which) {
    RunScript({"stop-server", stateFile, which});
}

std::string PrivateStateFile(const std::string& name) {
    static std::atomic<int> counter{0};
    return std::string(KELBO_PG_STATE_DIR) + "/private-" + name + "-" + std::to_string(getpid()) + "-" +
           std::to_string(counter++) + ".env";
}

std::string WithDatabase(const std::string& conninfo, const std::string& database) {
    // In a keyword list the last setting of a keyword wins.
    return conninfo + " dbname=" + database;
}

void Execute(const std::string& conninfo, const std::string& sql) {
    const Connection hConnection = Connect(conninfo);
    PGresult* pResult = PQexec(hConnection.get(), sql.c_str());
    const ExecStatusType status = PQresultStatus(pResult);
    const std::string reason = PQresultErrorMessage(pResult);
    PQclear(pResult);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw std::runtime_error(sql + ": " + reason);
}

// Unlike the overload on an open connection, which WaitForStandby uses to poll, this one connects
// for a single query.
std::string QueryText(const std::string& conninfo, const std::string& sql) {
    const Connection hConnection = Connect(conninfo);
    return QueryText(hConnection.get(), sql);
}

TestDatabase::TestDatabase(const Cluster& cluster) : m_cluster(cluster) {
    static std::atomic<int> counter{0};
    // Lower-case letters, digits and underscores need no quoting in SQL, as in kelbo_test_4242_0.
    m_name = "kelbo_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    Execute(m_cluster.primary, "CREATE DATABASE " + m_name);
}

TestDatabase::~TestDatabase() {
    try {
        // FORCE ends sessions still open on the database, which would otherwise make the drop
        // fail.
        Execute(m_cluster.primary, "DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
    } catch (...) {
        // The server may be gone on purpose; the cluster goes at the end.
    }
}

// Only closing braces are doubled, since a single one ends the value: a}b becomes
// Connection={a}}b}.
std::string TestDatabase::Configuration(const std::string& conninfo) {
    std::string braced;
    for (char c : conninfo) braced += c == '}' ? std::string("}}") : std::string(1, c);
    return "Backend=PostgreSQL;Connection={" + braced + "}";
}

void TestDatabase::Load(const std::string& historianFile) {
    load::LoadHistorian(historianFile, Primary());
    WaitForStandby();
}

void TestDatabase::WaitForStandby() const {
    if (m_cluster.standby.empty()) return;
    const Connection hPrimary = Connect(m_cluster.primary);
    // Whatever was committed on the primary before this call lies at or before this position in
    // the log, so a standby that has replayed up to it has all of it. The log covers the whole
    // cluster, so the connection need not be to the test's database.
    const std::string lsn = QueryText(hPrimary.get(), "SELECT pg_current_wal_lsn()");
    const Connection hStandby = Connect(m_cluster.standby);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // A true boolean arrives as the text "t". A NULL position arrives as "" and just means another
    // round.
    while (QueryText(hStandby.get(), "SELECT pg_last_wal_replay_lsn() >= '" + lsn + "'::pg_lsn") != "t") {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the standby did not catch up");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace pgtest
