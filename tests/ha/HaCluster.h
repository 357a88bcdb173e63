// The highly available server of the tests: three PostgreSQL nodes under
// Patroni behind HAProxy and PgBouncer, which the CTest fixture "pg_ha"
// starts for the whole run (scripts/pg-ha.sh), read from its state file, and
// the script's verbs that find, kill and restart its leader.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tests/postgres/PostgresTestServer.h"

namespace hatest {

class HaCluster {
public:
    // The run's shared stack; throws std::runtime_error when it is not running
    // (the test was started without the CTest fixture).
    static const HaCluster& Shared();
    static HaCluster Read(const std::string& stateFile);

    // A value of the state file; throws when it has none.
    const std::string& Value(const std::string& key) const;
    // libpq connection strings of the postgres database through HAProxy's
    // primary and standby ports, through PgBouncer, and of PgBouncer's
    // admin console.
    const std::string& Primary() const { return Value("PRIMARY"); }
    const std::string& Standby() const { return Value("STANDBY"); }
    const std::string& PgBouncer() const { return Value("PGBOUNCER"); }
    const std::string& PgBouncerAdmin() const { return Value("PGBOUNCER_ADMIN"); }
    std::vector<std::string> Nodes() const;
    // A node's own PostgreSQL port, past HAProxy.
    const std::string& NodePort(const std::string& node) const { return Value(node + "_PG_PORT"); }

    // Runs `pg-ha.sh VERB STATE ARGUMENTS...` and answers its output without
    // the final line break; throws std::runtime_error with its errors when it
    // fails or outlasts the timeout.
    std::string Run(const std::string& verb, const std::vector<std::string>& arguments = {},
                    std::chrono::seconds timeout = std::chrono::seconds(200)) const;

    struct Leader {
        std::string name;
        std::string port;
    };
    Leader CurrentLeader() const;
    // The other nodes' PostgreSQL ports, sorted.
    std::vector<std::string> ReplicaPorts(const Leader& leader) const;

    // The stack's primary and standby as the PostgreSQL test support sees a
    // cluster, for databases of the tests' own on it.  Its standby is left
    // empty: the standby port reaches either replica, and WaitForReplicas
    // waits for both.
    pgtest::Cluster AsCluster() const;

private:
    std::string m_stateFile;
    std::map<std::string, std::string> m_values;
};

// The rows of a query, each a map from column name to text (NULL as "").
using Row = std::map<std::string, std::string>;
std::vector<Row> QueryRows(const std::string& conninfo, const std::string& sql);

// Waits until `replicas` replicas have replayed all that the primary behind
// `primaryConninfo` has written; throws after a minute.
void WaitForReplicas(const std::string& primaryConninfo, int replicas = 2);

// Copies a historian file into the empty database of `conninfo` with the
// kelbo-load program; throws with its output when it fails.
void LoadWithTool(const std::string& historianFile, const std::string& conninfo);

}  // namespace hatest
