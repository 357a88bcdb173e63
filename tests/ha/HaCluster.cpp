/*
 * Gives the tests their view of a running server stack by three routes: a state file of KEY=value
 * lines, a shell script that is run for each verb, and direct libpq queries. Read loads the file
 * once into a map, and the accessors look their values up there, while Run hands the file's path
 * to the script. The free functions need no cluster object, only a connection string. Failures in
 * all of them surface as std::runtime_error with the message of the program or server that
 * refused.
 */
#include "tests/ha/HaCluster.h"

#include <libpq-fe.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/TestPlatform.h"

namespace hatest {

namespace {

// PQfinish is due even for a connection that failed, since libpq still allocates the object.
struct ConnectionCloser {
    void operator()(PGconn* pConnection) const noexcept { PQfinish(pConnection); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;

struct ResultClearer {
    void operator()(PGresult* pResult) const noexcept { PQclear(pResult); }
};
using Result = std::unique_ptr<PGresult, ResultClearer>;

Connection Connect(const std::string& conninfo) {
    Connection hConnection(PQconnectdb(conninfo.c_str()));
    // The message belongs to the connection, so it is copied into the exception before unwinding
    // closes it.
    if (PQstatus(hConnection.get()) != CONNECTION_OK) {
        throw std::runtime_error(std::string("cannot connect: ") + PQerrorMessage(hConnection.get()));
    }
    return hConnection;
}

std::vector<Row> Rows(PGconn* pConnection, const std::string& sql) {
    // The simple query protocol, which PgBouncer's admin console takes too.
    const Result hResult(PQexec(pConnection, sql.c_str()));
    const ExecStatusType status = PQresultStatus(hResult.get());
    // A command without rows is accepted as well and answers an empty vector.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        throw std::runtime_error(sql + ": " + PQresultErrorMessage(hResult.get()));
    }
    std::vector<Row> rows;
    for (int row = 0; row < PQntuples(hResult.get()); ++row) {
        Row values;
        for (int column = 0; column < PQnfields(hResult.get()); ++column) {
            // The text is copied, as the result is cleared on return. Of two columns with the same
            // name the later one stays.
            values[PQfname(hResult.get(), column)] = PQgetvalue(hResult.get(), row, column);
        }
        rows.push_back(std::move(values));
    }
    return rows;
}

// Takes off one pair of single quotes and leaves the inside as it is. The size check keeps a lone
// quote from counting as both ends.
std::string Unquote(std::string value) {
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') value = value.substr(1, value.size() - 2);
    return value;
}

std::string WithoutFinalNewline(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

HaCluster HaCluster::Read(const std::string& stateFile) {
    std::ifstream in(stateFile);
    if (!in) throw std::runtime_error("no HA test stack: " + stateFile + " is missing (run through ctest)");
    HaCluster cluster;
    cluster.m_stateFile = stateFile;
    // Later lines win, as when the script reads the file: a restarted node
    // appends its new process.
    for (std::string line; std::getline(in, line);) {
        // Splits at the first equals sign only, because connection strings contain more of them:
        // PRIMARY='host=a port=1' gives the key PRIMARY and the value host=a port=1. Lines without
        // one are skipped.
        const auto equals = line.find('=');
        if (equals != std::string::npos) cluster.m_values[line.substr(0, equals)] = Unquote(line.substr(equals + 1));
    }
    if (cluster.m_values.count("PGBOUNCER_ADMIN") == 0) {
        throw std::runtime_error("the HA stack of " + stateFile + " did not finish starting");
    }
    return cluster;
}

const HaCluster& HaCluster::Shared() {
    // Read once, on first use; lines appended to the file later are not seen through this object.
    // If Read throws, the next call tries again.
    static const HaCluster cluster = Read(KELBO_HA_STATE);
    return cluster;
}

const std::string& HaCluster::Value(const std::string& key) const {
    const auto found = m_values.find(key);
    if (found == m_values.end()) throw std::runtime_error("the HA state " + m_stateFile + " has no " + key);
    return found->second;
}

std::vector<std::string> HaCluster::Nodes() const {
    std::istringstream names(Value("NODES"));
    std::vector<std::string> nodes;
    for (std::string name; names >> name;) nodes.push_back(name);
    return nodes;
}

std::string HaCluster::Run(const std::string& verb, const std::vector<std::string>& arguments,
                           std::chrono::seconds timeout) const {
    std::vector<std::string> command{"/bin/bash", KELBO_HA_SCRIPT, verb, m_stateFile};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const testplatform::ProgramRun run = testplatform::RunProgram(command, "/", {}, timeout);
    if (run.exitCode != 0) {
        throw std::runtime_error("pg-ha.sh " + verb + " answered " + std::to_string(run.exitCode) + ": " + run.errors);
    }
    return WithoutFinalNewline(run.output);
}

// Splits the script's answer at its first space: "n1 5433" becomes the name n1 and the port 5433.
// It asks the script at each call, since the leader can change.
HaCluster::Leader HaCluster::CurrentLeader() const {
    const std::string line = Run("leader");
    const auto space = line.find(' ');
    if (space == std::string::npos) throw std::runtime_error("pg-ha.sh leader printed '" + line + "'");
    return {line.substr(0, space), line.substr(space + 1)};
}

std::vector<std::string> HaCluster::ReplicaPorts(const Leader& leader) const {
    std::vector<std::string> ports;
    for (const std::string& node : Nodes()) {
        if (node != leader.name) ports.push_back(NodePort(node));
    }
    // The ports are strings and sort as text, so 10000 comes before 9000; compare them with a list
    // sorted the same way.
    std::sort(ports.begin(), ports.end());
    return ports;
}

pgtest::Cluster HaCluster::AsCluster() const {
    pgtest::Cluster cluster;
    cluster.stateFile = m_stateFile;
    cluster.primary = Primary();
    cluster.primaryPort = Value("PRIMARY_PORT");
    return cluster;
}

// Opens a new session for each call, so behind a proxy the query reaches whichever server the
// proxy leads to at that moment.
std::vector<Row> QueryRows(const std::string& conninfo, const std::string& sql) {
    const Connection hConnection = Connect(conninfo);
    return Rows(hConnection.get(), sql);
}

void WaitForReplicas(const std::string& primaryConninfo, int replicas) {
    const Connection hPrimary = Connect(primaryConninfo);
    // The target is fixed once, so writes that come after this do not prolong the wait.
    const std::string lsn = Rows(hPrimary.get(), "SELECT pg_current_wal_lsn()::text AS lsn").at(0).at("lsn");
    // The cast compares positions as numbers; as text, 0/9000000 would wrongly sort after
    // 0/10000000. A replica whose replay_lsn is NULL is not counted.
    const std::string sql = "SELECT count(*) AS caught_up FROM pg_stat_replication WHERE replay_lsn >= '" + lsn +
                            "'::pg_lsn";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::stoi(Rows(hPrimary.get(), sql).at(0).at("caught_up")) < replicas) {
        // Checked after the query, so replicas that have caught up pass even when the minute is
        // over.
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the replicas did not catch up");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void LoadWithTool(const std::string& historianFile, const std::string& conninfo) {
    const testplatform::ProgramRun run = testplatform::RunProgram({KELBO_LOADER, historianFile, conninfo}, "/");
    if (run.exitCode != 0) {
        throw std::runtime_error("kelbo-load answered " + std::to_string(run.exitCode) + ": " + run.output + run.errors);
    }
}

}  // namespace hatest
