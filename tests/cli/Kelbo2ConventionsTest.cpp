// kelbo2 run as a program against scenario plants: a reason for every failed
// call, the temporary log gone after a signal, batch names with zero bytes,
// JSON output, configurations by name and from the environment, and the
// help and version that other command-line clients have taught users.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/ProgramRun.h"
#include "tests/integration/HistorianFixture.h"
#include "tests/support/TestPlatform.h"

#if !defined(_WIN32)
extern char** environ;
#endif

namespace clitest {
namespace {

using Args = std::vector<std::string>;
using namespace std::string_literals;

// A small plant: a tag, a tag whose current read takes ten seconds, and
// batches whose names hold zero bytes.
const char* const kScenario = R"({
  "now": "2026-12-01T00:00:00Z",
  "nodes": [{"name": "A",
    "tags": [{"name": "t", "type": "double", "value": 1.5, "updated": "2026-12-01T00:00:00Z",
              "history": {"constant": 1.5}},
             {"name": "slow", "type": "double", "value": 2.5}],
    "batches": [{"name": "a\u0000b", "begin": "2026-11-30T00:00:00Z", "end": "2026-11-30T10:00:00Z"},
                {"name": "\u0000", "begin": "2026-11-30T11:00:00Z", "end": "2026-11-30T12:00:00Z"},
                {"name": "plain", "begin": "2026-11-30T13:00:00Z"}]}],
  "faults": [{"operation": "ReadCurrentData", "tag": "A/slow", "delay": 10}]
})";

class Kelbo2Conventions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_pDirectory = std::make_unique<endtoend::TempDirectory>();
        testplatform::WriteWholeFile(ScenarioPath(), kScenario, 0644);
        endtoend::WriteFixtureHistorian(s_pDirectory->File("fixture.db"));
    }
    static void TearDownTestSuite() { s_pDirectory.reset(); }

    static std::string ScenarioPath() { return s_pDirectory->File("plant.json"); }
    static std::string Scenario() { return "Backend=Scenario;File=" + ScenarioPath(); }
    static std::string Faults() { return std::string("Backend=Scenario;File=") + KELBO_SCENARIO_DIR "/faults.json"; }

    // kelbo2 with a temporary directory of its own, so that a log it leaves
    // there shows, and without a configuration from the environment.
    ProgramRun Run(const Args& args, std::vector<std::string> environment = {}) {
        environment.push_back("TMPDIR=" + m_temporary.Path());
        environment.push_back("TMP=" + m_temporary.Path());
        environment.push_back("TEMP=" + m_temporary.Path());
        bool configured = false;
        for (const std::string& entry : environment) configured = configured || entry.rfind("KELBO2_CONFIG=", 0) == 0;
        if (!configured) environment.push_back("KELBO2_CONFIG=");
        return RunProgram(KELBO2_PROGRAM, args, s_pDirectory->Path(), environment);
    }
    bool TemporaryIsEmpty() const { return std::filesystem::is_empty(m_temporary.Path()); }

    static std::unique_ptr<endtoend::TempDirectory> s_pDirectory;
    endtoend::TempDirectory m_temporary;
};

std::unique_ptr<endtoend::TempDirectory> Kelbo2Conventions::s_pDirectory;

// The open of the faults scenario logs a dozen errors for the parts of the
// tree it leaves out; a read that fails later is explained by its own line.
TEST_F(Kelbo2Conventions, AFailedCallShowsTheLinesOfThatCallOnly) {
    const ProgramRun run = Run({"--config", Faults(), "current", "Anlage/Werte/Gesperrt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "kelbo2: kelbo2_connectionReadCurrentData failed: KELBO2_STATUS_ERROR\n"
              "kelbo2: the access library logged: Error ScenarioConnection::ReadCurrentData: The call failed: "
              "Gesperrt darf nicht gelesen werden\n");
    const ProgramRun update = Run({"--config", Faults(), "current", "Anlage/Werte/Zahl", "Anlage/Werte/Zeitlos"});
    EXPECT_EQ(update.exitCode, 1);
    EXPECT_EQ(update.err,
              "kelbo2: kelbo2_tagGetUpdateTime failed: KELBO2_STATUS_ERROR\n"
              "kelbo2: the access library logged: Error ScenarioTag::GetUpdateTime: The call failed: "
              "Die Zeit von Zeitlos ist unbekannt\n");
    EXPECT_TRUE(TemporaryIsEmpty());
    // A call that succeeds still passes on all that the module logged.
    const ProgramRun good = Run({"--config", Faults(), "current", "Anlage/Werte/Zahl"});
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_NE(good.err.find("Der Name von Kaputt ist nicht lesbar"), std::string::npos) << good.err;
}

// A history whose result cannot fit in memory: the plug-in refuses it before
// asking the module, which so logs nothing, and kelbo2 tells the estimate of
// the interface beside what the process can get.  3000 tags of a million
// points are three billion cells, about 192 GB, far beyond any machine these
// tests run on.
TEST_F(Kelbo2Conventions, APluginsOwnRefusalIsToldWithTheSizeAskedFor) {
    Args args = {"--config", Scenario(), "history", "--start", "2026-11-30T00:00:00Z", "--interval", "1s",
                 "--count", "1000000"};
    args.insert(args.end(), 3000, "A/t");
    const ProgramRun run = Run(args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(std::regex_match(
        run.err,
        std::regex("kelbo2: kelbo2_connectionReadHistoricalDataEx failed: KELBO2_STATUS_ERROR\n"
                   "kelbo2: the access library module logged nothing during the call: the plug-in itself refused "
                   "it, and it logs no reason for its own refusals\n"
                   "kelbo2: the plug-in refused the read for memory: it needs about 192176072000 bytes by the "
                   "estimate the interface documents \\(kelbo2 asked for 3000 tags x 1000000 points = 3000000000 "
                   "cells\\), more than the [0-9]+ bytes this process can get now \\(the memory available, and "
                   "the limits of the process and its control group\\)\n")))
        << run.err;
    EXPECT_TRUE(TemporaryIsEmpty());
}

#if !defined(_WIN32)
// Under an address-space limit (ulimit -v) a read that the machine could
// hold is refused for what the limit leaves, and kelbo2 says how much that
// is: 20 tags of a million points are estimated at about 1.43 GB, more than
// a limit of 1 GiB leaves.
TEST_F(Kelbo2Conventions, AReadRefusedUnderAnAddressSpaceLimitGivesWhatTheLimitLeaves) {
    if (KELBO_TEST_SANITIZED) GTEST_SKIP() << "a sanitizer's shadow memory takes the whole address space";
    Args args = {"-c", "ulimit -v 1048576 && exec \"$0\" \"$@\"", KELBO2_PROGRAM, "--config", Scenario(), "history",
                 "--start", "2026-11-30T00:00:00Z", "--interval", "1s", "--count", "1000000"};
    args.insert(args.end(), 20, "A/t");
    std::vector<std::string> environment = {"TMPDIR=" + m_temporary.Path(), "KELBO2_CONFIG="};
    const ProgramRun run = RunProgram("/bin/sh", args, s_pDirectory->Path(), environment);
    EXPECT_EQ(run.exitCode, 1);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(run.err, match,
                                  std::regex("the plug-in refused the read for memory: it needs about 1456000480 bytes "
                                             "by the estimate the interface documents \\(kelbo2 asked for 20 tags x "
                                             "1000000 points = 20000000 cells\\), more than the ([0-9]+) bytes")))
        << run.err;
    EXPECT_LT(std::stoull(match[1].str()), 1ull << 30);
}
#endif

// A braced value may hold ';' and "log=": it is no Log of the configuration,
// so kelbo2 still gives the module its own log and shows the reason.
TEST_F(Kelbo2Conventions, ALogInsideBracesIsNoLogOfTheConfiguration) {
    const std::string missing = s_pDirectory->File("missing.json");
    const ProgramRun run = Run({"--config", "Backend=Scenario;File={" + missing + ";log=b}", "tree"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.rfind("kelbo2: kelbo2_connectionOpen failed: KELBO2_STATUS_ERROR\n"
                            "kelbo2: the access library logged: Error ",
                            0),
              0u)
        << run.err;
    EXPECT_NE(run.err.find(missing + ";log=b"), std::string::npos) << run.err;
    EXPECT_FALSE(testplatform::PathExists(s_pDirectory->File("b")));
    // A file name with ';' goes to the module in braces.
    const std::string semicolon = s_pDirectory->File("semi;colon.db");
    std::filesystem::copy_file(std::filesystem::u8path(s_pDirectory->File("fixture.db")),
                               std::filesystem::u8path(semicolon));
    const ProgramRun tree = Run({"--database", semicolon, "tree", "--depth", "1"});
    EXPECT_EQ(tree.exitCode, 0) << tree.err;
    EXPECT_NE(tree.out.find("5 nodes, 9 tags"), std::string::npos) << tree.out;
}

TEST_F(Kelbo2Conventions, BatchNamesMayHoldZeroBytesInEveryOutputForm) {
    const ProgramRun table = Run({"--config", Scenario(), "batches", "A"});
    EXPECT_EQ(table.exitCode, 0) << table.err;
    EXPECT_EQ(table.out,
              "Batch  Begin                 End\n"
              "-----  --------------------  --------------------\n"
              "a\\0b   2026-11-30T00:00:00Z  2026-11-30T10:00:00Z\n"
              "\\0     2026-11-30T11:00:00Z  2026-11-30T12:00:00Z\n"
              "plain  2026-11-30T13:00:00Z  -\n");
    const ProgramRun csv = Run({"--config", Scenario(), "--csv", "batches", "A", "--from", "2026-11-30T11:30Z"});
    EXPECT_EQ(csv.out, "Batch,Begin,End\r\n"s + '\0' + ",2026-11-30T11:00:00Z,2026-11-30T12:00:00Z\r\n"
                                                    "plain,2026-11-30T13:00:00Z,-\r\n");
    const ProgramRun json = Run({"--config", Scenario(), "--json", "batches", "A", "--end", "2026-11-30T10:00Z"});
    EXPECT_EQ(json.out,
              "[\n"
              "  {\"Batch\": \"a\\u0000b\", \"Begin\": \"2026-11-30T00:00:00Z\", \"End\": \"2026-11-30T10:00:00Z\"}\n"
              "]\n");
}

TEST_F(Kelbo2Conventions, JsonIsOneDocumentWithNumbersNullsAndTimes) {
    const std::string fixture = s_pDirectory->File("fixture.db");
    const ProgramRun current = Run({"--database", fixture, "--json", "current", "Plant/Reactor R1/Temperature",
                                    "Plant/K\xC3\xBChlung/Leer", "Utilities/\xE5\x8F\x8D\xE5\xBF\x9C\xE5\x99\xA8/Note"});
    EXPECT_EQ(current.exitCode, 0) << current.err;
    EXPECT_EQ(current.out,
              "[\n"
              "  {\"Tag\": \"Plant/Reactor R1/Temperature\", \"Type\": \"float\", \"Value\": 80, \"Updated\": "
              "\"2026-11-30T00:11:00Z\"},\n"
              "  {\"Tag\": \"Plant/K\xC3\xBChlung/Leer\", \"Type\": \"null\", \"Value\": null, \"Updated\": null},\n"
              "  {\"Tag\": \"Utilities/\xE5\x8F\x8D\xE5\xBF\x9C\xE5\x99\xA8/Note\", \"Type\": \"string\", \"Value\": "
              "\"line 1, \\\"quoted\\\"\\nline 2\", \"Updated\": \"2026-11-30T00:00:00Z\"}\n"
              "]\n");
    const ProgramRun tree = Run({"--database", fixture, "tree", "--json", "--depth", "1"});
    EXPECT_EQ(tree.out,
              "[\n"
              "  {\"Path\": \"Plant\", \"Kind\": \"node\", \"Nodes\": 2, \"Tags\": 0},\n"
              "  {\"Path\": \"Utilities\", \"Kind\": \"node\", \"Nodes\": 1, \"Tags\": 0}\n"
              "]\n");
    const ProgramRun both = Run({"--database", fixture, "--json", "--csv", "tree"});
    EXPECT_EQ(both.exitCode, 64);
    EXPECT_EQ(both.err.rfind("kelbo2: give --csv or --json, not both\n", 0), 0u) << both.err;
}

TEST_F(Kelbo2Conventions, TimesShowInTheZoneOfTzWithTheirOffset) {
    const ProgramRun run = Run({"--config", Scenario(), "--tz", "Europe/Zurich", "batches", "A", "--start",
                                "2026-11-30T12:30:00+01:00"});
#if defined(_WIN32)
    // Windows keeps no IANA zones; the message says what would do.
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_NE(run.err.find("--tz: Windows keeps no IANA zone data"), std::string::npos) << run.err;
#else
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "Batch  Begin                      End\n"
              "-----  -------------------------  -------------------------\n"
              "\\0     2026-11-30T12:00:00+01:00  2026-11-30T13:00:00+01:00\n"
              "plain  2026-11-30T14:00:00+01:00  -\n");
    const ProgramRun unknown = Run({"--config", Scenario(), "--tz", "Mars/Olympus", "batches", "A"});
    EXPECT_EQ(unknown.exitCode, 64);
    EXPECT_EQ(unknown.err.rfind("kelbo2: --tz: there is no zone 'Mars/Olympus' in ", 0), 0u) << unknown.err;
#endif
}

TEST_F(Kelbo2Conventions, AConfigurationComesFromTheEnvironmentOrThePlantsFileByName) {
    const std::string fixture = s_pDirectory->File("fixture.db");
    const ProgramRun fromEnvironment = Run({"tree", "--depth", "1"}, {"KELBO2_CONFIG=Database=" + fixture});
    EXPECT_EQ(fromEnvironment.exitCode, 0) << fromEnvironment.err;
    EXPECT_NE(fromEnvironment.out.find("5 nodes, 9 tags"), std::string::npos);
    // An option wins over the environment.
    const ProgramRun overridden =
        Run({"--config", Scenario(), "tree", "--depth", "1"}, {"KELBO2_CONFIG=Database=" + fixture});
    EXPECT_NE(overridden.out.find("1 nodes, 2 tags"), std::string::npos) << overridden.out << overridden.err;

    const std::string home = s_pDirectory->File("config-home");
    std::filesystem::create_directories(std::filesystem::u8path(home) / "kelbo2");
    const std::string plants = testplatform::JoinPath(testplatform::JoinPath(home, "kelbo2"), "plants.conf");
    testplatform::WriteWholeFile(plants,
                                 "# the plants of this site\n"
                                 "[fixture]\n"
                                 "config = Database=" + fixture + "\n"
                                 "[server]\n"
                                 "config = Backend=PostgreSQL;Connection={host=db password=secret}\n",
                                 0644);
#if defined(_WIN32)
    const std::vector<std::string> place = {"APPDATA=" + home};
#else
    const std::vector<std::string> place = {"XDG_CONFIG_HOME=" + home};
#endif
    const ProgramRun named = Run({"--plant", "fixture", "tree", "--depth", "1"}, place);
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_NE(named.out.find("5 nodes, 9 tags"), std::string::npos);
#if !defined(_WIN32)
    // Readable by others and holding a password: a warning, as libpq gives.
    EXPECT_EQ(named.err, "kelbo2: warning: " + plants +
                             " holds a password and can be read by group or others; it should be u=rw (0600) or "
                             "less\n");
#endif
    const ProgramRun missing = Run({"--plant", "elsewhere", "tree"}, place);
    EXPECT_EQ(missing.exitCode, 64);
    EXPECT_EQ(missing.err.rfind("kelbo2: --plant elsewhere: " + plants + " has no section [elsewhere]\n", 0), 0u)
        << missing.err;
    const ProgramRun two = Run({"--plant", "fixture", "--database", fixture, "tree"}, place);
    EXPECT_EQ(two.exitCode, 64);
    EXPECT_EQ(two.err.rfind("kelbo2: give one of --config, --database and --plant\n", 0), 0u) << two.err;
}

TEST_F(Kelbo2Conventions, PluginMayNameTheFolder) {
    const char* folder = std::getenv("KELBO_PLUGIN_DIR");
    ASSERT_NE(folder, nullptr);
    const ProgramRun run = Run({"--plugin", folder, "identity"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("Orvid Access Kelbo (", 0), 0u) << run.out;
}

TEST_F(Kelbo2Conventions, VersionGivesTheToolsVersionAndThePluginsIdentity) {
    const ProgramRun run = Run({"--version"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::regex_match(run.out, std::regex("kelbo2 1\\.2\\.1\\.7\nOrvid Access Kelbo \\(.+\\)\n"))) << run.out;
    const ProgramRun broken = Run({"--plugin", s_pDirectory->File("none.so"), "--version"});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_EQ(broken.out, "kelbo2 1.2.1.7\n");
}

// Every option of every command shows in the global help, and each command's
// help shows its own options and the global ones.
TEST_F(Kelbo2Conventions, HelpListsEveryOptionOfEveryCommand) {
    const std::vector<std::string> global = {"--plugin PATH", "--config STRING", "--database FILE", "--plant NAME",
                                             "--csv", "--json", "--tz ZONE", "--version", "--help, -h"};
    const struct {
        const char* command;
        std::vector<std::string> options;
    } commands[] = {
        {"tree", {"--depth N"}},
        {"current", {}},
        {"history", {"--start T, --from T", "--end T, --to T", "--interval S", "--count N"}},
        {"batches", {"--start T, --from T", "--end T, --to T"}},
        {"batch", {"--hint T"}},
        {"discrete", {"--hint T"}},
        {"identity", {}},
        {"check", {}},
    };
    const ProgramRun help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const std::string& option : global) EXPECT_NE(help.out.find("  " + option + " "), std::string::npos) << option;
    for (const auto& c : commands) {
        const std::string section = "  kelbo2 " + std::string(c.command);
        auto at = help.out.find(section + " ");
        if (at == std::string::npos) at = help.out.find(section + "\n");
        ASSERT_NE(at, std::string::npos) << c.command;
        const auto next = help.out.find("  kelbo2 ", at + section.size());
        const std::string own = help.out.substr(at, next == std::string::npos ? std::string::npos : next - at);
        const ProgramRun commandHelp = Run({c.command, "--help"});
        EXPECT_EQ(commandHelp.exitCode, 0);
        for (const std::string& option : c.options) {
            EXPECT_NE(own.find("      " + option + " "), std::string::npos) << c.command << " " << option << "\n" << own;
            EXPECT_NE(commandHelp.out.find("  " + option + " "), std::string::npos) << c.command << " " << option;
        }
        for (const std::string& option : global)
            EXPECT_NE(commandHelp.out.find("  " + option + " "), std::string::npos) << c.command << " " << option;
    }
}

#if !defined(_WIN32)
// Ctrl-C or a kill in the middle of a read: the log kelbo2 made is removed,
// and the exit status is the signal's.
TEST_F(Kelbo2Conventions, ASignalDuringAReadRemovesTheTemporaryLog) {
    for (const int signal : {SIGINT, SIGTERM}) {
        std::vector<std::string> words = {KELBO2_PROGRAM, "--config", Scenario(), "current", "A/slow"};
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::string(*entry).rfind("TMPDIR=", 0) != 0) environment.emplace_back(*entry);
        }
        environment.push_back("TMPDIR=" + m_temporary.Path());
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
        // The log appears when the module opens it; the read then waits.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (TemporaryIsEmpty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(TemporaryIsEmpty()) << "kelbo2 made no log";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(pid, signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status)) << status;
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), signal);
        }
        EXPECT_TRUE(TemporaryIsEmpty()) << "kelbo2 left its log behind after signal " << signal;
    }
}
#endif

}  // namespace
}  // namespace clitest
