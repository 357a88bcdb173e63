// The PostgreSQL servers of the tests: the primary and standby that the CTest
// fixture "postgres" starts for the whole run (scripts/pg-cluster.sh), and
// databases of their own for each test, dropped at its end.
#pragma once

#include <cstdint>
#include <string>

namespace pgtest {

// What the cluster's state file says.
struct Cluster {
    std::string primary;  // libpq connection strings of the postgres database
    std::string standby;  // empty without a standby
    std::string stateFile;
    std::string primaryPort;
    std::string standbyPort;
    // With TLS: the certificate authority that signed the servers'
    // certificates (for "localhost"), and another one that signed nothing.
    std::string caFile;
    std::string otherCaFile;

    // The run's shared cluster; throws std::runtime_error when it is not
    // running (the test was started without the CTest fixture).
    static const Cluster& Shared();
    // The run's server with TLS, a primary alone, from the same fixture.
    static const Cluster& SharedTls();
    static Cluster Read(const std::string& stateFile);
    // Starts a cluster of its own (for tests that stop servers) and stops
    // it.  The state file lies where the host's scripts can reach it from
    // either platform: PrivateStateFile names one.  Under Wine the script
    // runs through the host agent (tests/postgres/host-agent.sh).
    static Cluster Start(const std::string& stateFile, bool standby = true);
    static void Stop(const std::string& stateFile);
    // Stops "primary" or "standby" of the cluster at once.
    static void StopServer(const std::string& stateFile, const char* which);
};

// A new state file's path for a cluster of the test's own, in the build's
// folder of test servers.
std::string PrivateStateFile(const std::string& name);

// The connection string with another database.
std::string WithDatabase(const std::string& conninfo, const std::string& database);

// Runs SQL text; throws std::runtime_error with the server's reason.
void Execute(const std::string& conninfo, const std::string& sql);
// The first column of the first row of a query, as text.
std::string QueryText(const std::string& conninfo, const std::string& sql);

// A fresh, empty database on a cluster, dropped with the object.
class TestDatabase {
public:
    explicit TestDatabase(const Cluster& cluster = Cluster::Shared());
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& Name() const { return m_name; }
    std::string Primary() const { return WithDatabase(m_cluster.primary, m_name); }
    std::string Standby() const { return WithDatabase(m_cluster.standby, m_name); }
    // The adapter's configuration for a connection string, as
    // "Backend=PostgreSQL;Connection={...}" with braces doubled as needed.
    static std::string Configuration(const std::string& conninfo);

    // Copies a historian file in with the load tool's code, then waits until
    // the standby (if any) has replayed it.
    void Load(const std::string& historianFile);
    void WaitForStandby() const;

private:
    Cluster m_cluster;
    std::string m_name;
};

}  // namespace pgtest
