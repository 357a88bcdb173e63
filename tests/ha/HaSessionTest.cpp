// What each door of the HA stack opens onto: HAProxy's primary port the
// leader's read-write session, its standby port read-only sessions spread
// over both replicas, and PgBouncer pooled sessions on the standbys in
// transaction mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/ha/HaCluster.h"

namespace hatest {
namespace {

const char kSessionSql[] =
    "SELECT pg_is_in_recovery()::text AS recovery, inet_server_port()::text AS port,"
    " current_setting('transaction_read_only') AS read_only";

// The error of a write in a session, or "" when it was written.
std::string WriteError(const std::string& conninfo) {
    try {
        QueryRows(conninfo, "CREATE TEMPORARY TABLE written (x integer); INSERT INTO written VALUES (1)");
        return "";
    } catch (const std::runtime_error& error) {
        return error.what();
    }
}

TEST(HaSessions, ThePrimaryPortGivesAReadWriteSessionOnTheLeader) {
    const HaCluster& ha = HaCluster::Shared();
    const HaCluster::Leader leader = ha.CurrentLeader();
    const Row session = QueryRows(ha.Primary(), kSessionSql).at(0);
    EXPECT_EQ(session.at("recovery"), "false");
    EXPECT_EQ(session.at("read_only"), "off");
    EXPECT_EQ(session.at("port"), leader.port) << "the primary port leads to another node than the leader " << leader.name;
    EXPECT_EQ(WriteError(ha.Primary()), "");
}

TEST(HaSessions, TheStandbyPortGivesReadOnlySessionsOnBothReplicas) {
    const HaCluster& ha = HaCluster::Shared();
    const HaCluster::Leader leader = ha.CurrentLeader();
    std::set<std::string> ports;
    // HAProxy takes the replicas in turn, so a few sessions meet both.
    for (int i = 0; i < 6; ++i) {
        const Row session = QueryRows(ha.Standby(), kSessionSql).at(0);
        EXPECT_EQ(session.at("recovery"), "true");
        EXPECT_EQ(session.at("read_only"), "on");
        ports.insert(session.at("port"));
    }
    const std::vector<std::string> replicas = ha.ReplicaPorts(leader);
    EXPECT_EQ(std::vector<std::string>(ports.begin(), ports.end()), replicas);
    EXPECT_NE(WriteError(ha.Standby()).find("read-only transaction"), std::string::npos) << WriteError(ha.Standby());
}

TEST(HaSessions, PgBouncerPoolsSessionsOnTheStandbysInTransactionMode) {
    const HaCluster& ha = HaCluster::Shared();
    const std::vector<std::string> replicas = ha.ReplicaPorts(ha.CurrentLeader());
    const Row session = QueryRows(ha.PgBouncer(), kSessionSql).at(0);
    EXPECT_EQ(session.at("recovery"), "true");
    EXPECT_NE(std::find(replicas.begin(), replicas.end(), session.at("port")), replicas.end()) << session.at("port");

    // The admin console has no SHOW for one setting: the pool of the session
    // above (database postgres, user kelbo) says its mode in SHOW POOLS, and
    // the setting itself is in SHOW CONFIG.
    bool pooled = false;
    for (const Row& pool : QueryRows(ha.PgBouncerAdmin(), "SHOW POOLS")) {
        if (pool.at("database") == "postgres" && pool.at("user") == "kelbo") {
            pooled = true;
            EXPECT_EQ(pool.at("pool_mode"), "transaction");
        }
    }
    EXPECT_TRUE(pooled) << "SHOW POOLS lists no pool of the session";
    bool configured = false;
    for (const Row& setting : QueryRows(ha.PgBouncerAdmin(), "SHOW CONFIG")) {
        if (setting.at("key") == "pool_mode") {
            configured = true;
            EXPECT_EQ(setting.at("value"), "transaction");
        }
    }
    EXPECT_TRUE(configured) << "SHOW CONFIG has no pool_mode";
}

}  // namespace
}  // namespace hatest
