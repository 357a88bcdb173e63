// The server backend when things go wrong, through the plug-in loaded from
// disk: standbys and failover on servers of the test's own that it stops on
// purpose, and connections that cannot be made.  Each failure answers
// KELBO2_STATUS_ERROR with a clear reason in the log, and no password
// appears in any log line or in kelbo2's output.
#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/EndToEnd.h"
#include "tests/postgres/PostgresTestServer.h"
#include "tests/support/TestPlatform.h"

namespace endtoend {
namespace {

using Cells = std::vector<CellValue>;
using pgtest::Cluster;
using pgtest::TestDatabase;

constexpr const char kPassword[] = "kelbo-test-secret";

std::string ReadLog(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A connection string naming the hosts in order, as libpq takes several.
std::string Hosts(const std::vector<std::string>& ports, const std::string& database, const std::string& attributes) {
    std::string portList;
    std::string hostList;
    for (const std::string& port : ports) {
        portList += (portList.empty() ? "" : ",") + port;
        hostList += std::string(hostList.empty() ? "" : ",") + "127.0.0.1";
    }
    return "host=" + hostList + " port=" + portList + " user=kelbo password=" + kPassword + " dbname=" + database +
           " connect_timeout=5 target_session_attrs=" + attributes;
}

// A port on 127.0.0.1 that takes connections (the kernel completes them) and
// never answers: a server that hangs.
class SilentListener {
public:
#if defined(_WIN32)
    using Socket = SOCKET;
    static constexpr Socket kNoSocket = INVALID_SOCKET;
#else
    using Socket = int;
    static constexpr Socket kNoSocket = -1;
#endif

    SilentListener() {
#if defined(_WIN32)
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("Winsock does not start");
#endif
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket == kNoSocket || bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_socket, 8) != 0 || getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            Close();
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        m_port = std::to_string(ntohs(address.sin_port));
    }
    ~SilentListener() { Close(); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    const std::string& Port() const { return m_port; }

private:
    void Close() noexcept {
#if defined(_WIN32)
        if (m_socket != kNoSocket) closesocket(m_socket);
        WSACleanup();
#else
        if (m_socket != kNoSocket) close(m_socket);
#endif
        m_socket = kNoSocket;
    }

    Socket m_socket = kNoSocket;
    std::string m_port;
};

// A program of the build by name: the tools lie in the bin folder beside the
// plug-in's, and on Windows in the plug-in folder, where they find their DLLs.
std::string Program(const std::string& name) {
#if defined(_WIN32)
    return testplatform::JoinPath(PluginDirectory(), name + ".exe");
#else
    return PluginDirectory() + "/../bin/" + name;
#endif
}

class ServerBackend : public EndToEnd {
protected:
    void SetUp() override {}
    void TearDown() override {
        if (m_hConnection != nullptr) F().connectionClose(m_hConnection);
        m_hConnection = nullptr;
    }

    std::string Log() const { return Directory().File(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".log"); }

    kelbo2_status_enum Open(const std::string& conninfo) {
        if (m_hConnection != nullptr) F().connectionClose(m_hConnection);
        m_hConnection = nullptr;
        const std::string configuration = TestDatabase::Configuration(conninfo) + ";Log=" + Log();
        return F().connectionOpen(configuration.c_str(), &m_hConnection);
    }

    // The current value of one float tag of the fixture.
    kelbo2_status_enum ReadTemperature(Cells& rCells) {
        kelbo2_tag_struct* const hTag = Tag("Plant/Reactor R1/Temperature");
        kelbo2_vector_struct* hVector = nullptr;
        const kelbo2_status_enum status = F().connectionReadCurrentData(m_hConnection, &hTag, 1, &hVector);
        if (status == KELBO2_STATUS_OK) rCells = TakeCells(hVector);
        return status;
    }
};

// A cluster of the test's own, since it stops its servers, with the fixture
// loaded and replayed on the standby.
struct PrivateCluster {
    explicit PrivateCluster(const std::string& name)
        : stateFile(pgtest::PrivateStateFile(name)), cluster(Cluster::Start(stateFile)) {}
    ~PrivateCluster() {
        try {
            Cluster::Stop(stateFile);
        } catch (...) {
        }
    }
    std::string stateFile;
    Cluster cluster;
};

TEST_F(ServerBackend, ReadsGoToTheStandbyAndContinueThereWhenThePrimaryStops) {
    PrivateCluster servers("failover");
    TestDatabase database(servers.cluster);
    database.Load(DatabasePath());
    const std::string both = Hosts({servers.cluster.primaryPort, servers.cluster.standbyPort},
                                   database.Name(), "any");
    ASSERT_EQ(Open(both), KELBO2_STATUS_OK);
    Cells cells;
    ASSERT_EQ(ReadTemperature(cells), KELBO2_STATUS_OK);
    EXPECT_EQ(cells, Cells{Float(80)});

    Cluster::StopServer(servers.stateFile, "primary");
    // The open connection's server is gone: the read fails and says why.
    EXPECT_EQ(ReadTemperature(cells), KELBO2_STATUS_ERROR);
    EXPECT_NE(ReadLog(Log()).find("was lost"), std::string::npos) << ReadLog(Log());
    EXPECT_EQ(ReadTemperature(cells), KELBO2_STATUS_ERROR);

    // The next open finds the standby, which has every sample.
    ASSERT_EQ(Open(both), KELBO2_STATUS_OK);
    cells.clear();
    ASSERT_EQ(ReadTemperature(cells), KELBO2_STATUS_OK);
    EXPECT_EQ(cells, Cells{Float(80)});
    EXPECT_EQ(ReadLog(Log()).find(kPassword), std::string::npos);
}

TEST_F(ServerBackend, StandbyAttributesReadFromTheStandbyAndPreferStandbyFallsBackToThePrimary) {
    PrivateCluster servers("standby");
    TestDatabase database(servers.cluster);
    database.Load(DatabasePath());
    const std::string application = " application_name=kelbo_standby_test";
    const std::string preferStandby = Hosts({servers.cluster.primaryPort, servers.cluster.standbyPort},
                                            database.Name(), "prefer-standby") + application;
    ASSERT_EQ(Open(preferStandby), KELBO2_STATUS_OK);
    Cells cells;
    ASSERT_EQ(ReadTemperature(cells), KELBO2_STATUS_OK);
    EXPECT_EQ(cells, Cells{Float(80)});
    // The session is on the standby: the standby lists it, the primary does not.
    const std::string count = "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'kelbo_standby_test'";
    EXPECT_EQ(pgtest::QueryText(servers.cluster.standby, count), "1");
    EXPECT_EQ(pgtest::QueryText(servers.cluster.primary, count), "0");

    // read-only also finds the standby, the second host.
    const std::string readOnly = Hosts({servers.cluster.primaryPort, servers.cluster.standbyPort}, database.Name(),
                                       "read-only") + " application_name=kelbo_read_only_test";
    ASSERT_EQ(Open(readOnly), KELBO2_STATUS_OK);
    EXPECT_EQ(pgtest::QueryText(servers.cluster.standby,
                                "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'kelbo_read_only_test'"),
              "1");
    ASSERT_EQ(Open(preferStandby), KELBO2_STATUS_OK);

    Cluster::StopServer(servers.stateFile, "standby");
    EXPECT_EQ(ReadTemperature(cells), KELBO2_STATUS_ERROR);
    // Without a standby read-only finds no server; prefer-standby takes the primary.
    EXPECT_EQ(Open(readOnly), KELBO2_STATUS_ERROR);
    ASSERT_EQ(Open(preferStandby), KELBO2_STATUS_OK);
    cells.clear();
    ASSERT_EQ(ReadTemperature(cells), KELBO2_STATUS_OK);
    EXPECT_EQ(cells, Cells{Float(80)});
    EXPECT_EQ(pgtest::QueryText(servers.cluster.primary, count), "1");
}

// Each connection that cannot be made answers ERROR within its connect
// timeout and logs a reason that names the fault.
TEST_F(ServerBackend, ConnectionsThatCannotBeMadeFailFastWithAClearReason) {
    const Cluster& shared = Cluster::Shared();
    TestDatabase empty;
    TestDatabase newer;
    newer.Load(DatabasePath());
    pgtest::Execute(newer.Primary(), "INSERT INTO historian_schema_version (version) VALUES (3)");
    const std::string base = "host=127.0.0.1 port=" + shared.primaryPort + " user=kelbo connect_timeout=2";
    const SilentListener silent;
    const struct {
        std::string conninfo;
        std::string reason;
    } cases[] = {
        // Nothing listens on port 1; the silent listener never answers, so
        // the connect timeout of 1 s ends the attempt.
        {"host=127.0.0.1 port=1 user=kelbo password=" + std::string(kPassword), "Connection refused"},
        {"host=127.0.0.1 port=" + silent.Port() + " user=kelbo connect_timeout=1 password=" + kPassword, "timeout expired"},
        {base + " password=not-the-secret-42 dbname=" + empty.Name(), "password authentication failed"},
        {base + " password=" + kPassword + " dbname=no_such_database", "does not exist"},
        {base + " password=" + kPassword + " dbname=" + empty.Name(), "holds no historian schema"},
        {base + " password=" + kPassword + " dbname=" + newer.Name(), "has schema version 3, but this module reads versions 1 to 2"},
        {"postgresql://kelbo:" + std::string(kPassword) + "@127.0.0.1:" + shared.primaryPort + "/" + empty.Name(),
         "holds no historian schema"},
        {"host=127.0.0.1 nonsense_option=1 password=" + std::string(kPassword), "nonsense_option"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.conninfo);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(Open(c.conninfo), KELBO2_STATUS_ERROR);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
        const std::string log = ReadLog(Log());
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
        EXPECT_EQ(log.find("not-the-secret-42"), std::string::npos) << log;
    }
}

// Runs a program with these arguments; its output and error output together.
std::string RunProgram(const std::vector<std::string>& arguments, int& rStatus) {
    const testplatform::ProgramRun run = testplatform::RunProgram(arguments, ".", {}, std::chrono::seconds(120));
    rStatus = run.exitCode;
    return run.output + run.errors;
}

// kelbo2 prints what fails, and the password of the configuration it was
// given is not in it: not in the server's refusal, and masked where the
// configuration's own text is shown.
TEST_F(ServerBackend, Kelbo2ShowsNoPasswordWhenTheOpenFails) {
    const Cluster& shared = Cluster::Shared();
    const std::string wrong = "host=127.0.0.1 port=" + shared.primaryPort + " user=kelbo password=not-the-secret-42";
    const struct {
        std::string configuration;
        std::string shown;
    } cases[] = {
        {TestDatabase::Configuration(wrong + " dbname=postgres"), "password authentication failed"},
        {"Backend=PostgreSQL;Connection={" + wrong, "password=***"},
    };
    for (const auto& c : cases) {
        int status = 0;
        const std::string output = RunProgram({Program("kelbo2"), "tree", "--config", c.configuration}, status);
        EXPECT_NE(status, 0) << output;
        EXPECT_NE(output.find(c.shown), std::string::npos) << output;
        EXPECT_EQ(output.find("not-the-secret-42"), std::string::npos) << output;
    }
}

// The configuration tool that kelbo2_updateConfiguration starts checks a
// server configuration by opening it, and shows where it went.
TEST_F(ServerBackend, TheConfigurationToolOpensAServerConfiguration) {
    TestDatabase database;
    database.Load(DatabasePath());
    const std::string tool = testplatform::JoinPath(PluginDirectory(), "OrvidAccess.Config.exe");
    int status = 0;
    std::string output = RunProgram({tool, TestDatabase::Configuration(database.Primary())}, status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("PostgreSQL database '" + database.Name() + "' on 127.0.0.1:"), std::string::npos) << output;
    EXPECT_NE(output.find("Temperature"), std::string::npos) << output;
    EXPECT_NE(output.find("configuration is valid"), std::string::npos) << output;
    EXPECT_EQ(output.find(kPassword), std::string::npos) << output;

    output = RunProgram({tool, TestDatabase::Configuration(pgtest::WithDatabase(database.Primary(), "no_such_database"))},
                        status);
    EXPECT_NE(status, 0) << output;
    EXPECT_NE(output.find("configuration is not valid: Cannot connect"), std::string::npos) << output;
}

// kelbo-load copies a historian file into an empty database, and refuses one
// that already holds a historian or cannot be reached, saying why.
TEST_F(ServerBackend, TheLoadToolFillsAnEmptyDatabaseOnly) {
    TestDatabase database;
    const std::string tool = Program("kelbo-load");
    int status = 0;
    std::string output = RunProgram({tool, DatabasePath(), database.Primary()}, status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("loaded " + DatabasePath() + ": 5 nodes, 9 tags"), std::string::npos) << output;
    ASSERT_EQ(Open(database.Primary()), KELBO2_STATUS_OK);
    Cells cells;
    ASSERT_EQ(ReadTemperature(cells), KELBO2_STATUS_OK);
    EXPECT_EQ(cells, Cells{Float(80)});

    output = RunProgram({tool, DatabasePath(), database.Primary()}, status);
    EXPECT_NE(status, 0) << output;
    EXPECT_NE(output.find("already holds a historian (schema version 2)"), std::string::npos) << output;
    output = RunProgram(
        {tool, DatabasePath(), "postgresql://kelbo:not-the-secret-42@127.0.0.1:" + Cluster::Shared().primaryPort + "/postgres"},
        status);
    EXPECT_NE(status, 0) << output;
    EXPECT_NE(output.find("password authentication failed"), std::string::npos) << output;
    EXPECT_EQ(output.find("not-the-secret-42"), std::string::npos) << output;
}

}  // namespace
}  // namespace endtoend
