#include "tests/postgres/PostgresTestServer.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "adapter/tools/load/HistorianLoader.h"

namespace pgtest {

namespace {

struct ConnectionCloser {
    void operator()(PGconn* pConnection) const noexcept { PQfinish(pConnection); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;

Connection Connect(const std::string& conninfo) {
    Connection hConnection(PQconnectdb(conninfo.c_str()));
    if (PQstatus(hConnection.get()) != CONNECTION_OK) {
        throw std::runtime_error(std::string("cannot connect to the test server: ") + PQerrorMessage(hConnection.get()));
    }
    return hConnection;
}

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

void RunScript(const std::string& arguments) {
    const std::string command = std::string("bash '") + KELBO_PG_CLUSTER_SCRIPT + "' " + arguments;
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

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
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = Unquote(line.substr(equals + 1));
        if (key == "PRIMARY") cluster.primary = value;
        if (key == "STANDBY") cluster.standby = value;
        if (key == "PRIMARY_PORT") cluster.primaryPort = value;
        if (key == "STANDBY_PORT") cluster.standbyPort = value;
    }
    if (cluster.primary.empty()) throw std::runtime_error("the cluster state " + stateFile + " names no primary");
    return cluster;
}

const Cluster& Cluster::Shared() {
    static const Cluster cluster = Read(KELBO_PG_CLUSTER_STATE);
    return cluster;
}

Cluster Cluster::Start(const std::string& stateFile, bool standby) {
    RunScript("start '" + stateFile + "'" + (standby ? "" : " --no-standby"));
    return Read(stateFile);
}

void Cluster::Stop(const std::string& stateFile) { RunScript("stop '" + stateFile + "'"); }

void Cluster::StopServer(const std::string& stateFile, const char* which) {
    RunScript("stop-server '" + stateFile + "' " + which);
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

std::string QueryText(const std::string& conninfo, const std::string& sql) {
    const Connection hConnection = Connect(conninfo);
    return QueryText(hConnection.get(), sql);
}

TestDatabase::TestDatabase(const Cluster& cluster) : m_cluster(cluster) {
    static std::atomic<int> counter{0};
    m_name = "kelbo_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    Execute(m_cluster.primary, "CREATE DATABASE " + m_name);
}

TestDatabase::~TestDatabase() {
    try {
        Execute(m_cluster.primary, "DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
    } catch (...) {
        // The server may be gone on purpose; the cluster goes at the end.
    }
}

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
    const std::string lsn = QueryText(hPrimary.get(), "SELECT pg_current_wal_lsn()");
    const Connection hStandby = Connect(m_cluster.standby);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (QueryText(hStandby.get(), "SELECT pg_last_wal_replay_lsn() >= '" + lsn + "'::pg_lsn") != "t") {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the standby did not catch up");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace pgtest
