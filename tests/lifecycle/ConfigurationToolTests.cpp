// Starting the configuration tool: a stand-in tool, copied beside a copy of
// the plug-in, records the arguments it receives.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/lifecycle/Sandbox.h"
#include "tests/support/TestPlatform.h"
#include "kelbo2.h"

namespace {

using namespace lifecycle_test;

const std::string kToolFile = "OrvidAccess.Config.exe";

// The commands for the host, followed on POSIX by the check that no child is
// left behind, with the lines they print.  A Windows process leaves no child
// behind for its parent to collect, so there is nothing to check there.
std::vector<std::string> AndNoChildLeft(std::vector<std::string> lines, const std::string& checkLine) {
#if !defined(_WIN32)
    lines.push_back(checkLine);
#else
    (void)checkLine;
#endif
    return lines;
}

// What the tool writes when it receives exactly these arguments.
std::string Record(const std::vector<std::string>& arguments) {
    std::string record = "argc " + std::to_string(arguments.size()) + "\n";
    for (const std::string& argument : arguments) record += std::to_string(argument.size()) + ":" + argument + "\n";
    return record;
}

// What it writes when it is told to read the text from its standard input.
std::string RecordFromInput(const std::string& text) {
    return Record({"-"}) + "stdin " + std::to_string(text.size()) + ":" + text + "\n";
}

#if defined(__linux__)
std::string CommandLineOf(const std::string& pid) { return ReadFile("/proc/" + pid + "/cmdline"); }

// The processes whose command line, as ps shows it to every user, holds
// the text.
std::vector<std::string> ProcessesShowing(const std::string& text) {
    std::vector<std::string> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string pid = it->path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(it->path() / "cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (line.find(text) != std::string::npos) found.push_back(pid + ": " + line);
    }
    return found;
}
#endif

// A plug-in copy with the stand-in tool beside it, run from a separate
// working directory.
class ConfigurationToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_strPlugin = InstallPlugin(m_pluginDir.Path());
        m_strTool = m_pluginDir / kToolFile;
        CopyFile(LIFECYCLE_TOOL_FILE, m_strTool);
        MakeDirectory(m_work / "cwd");
    }

    HostRun Run(const std::vector<std::string>& commands, Environment environment = {}) {
        environment.emplace_back("KELBO_TEST_TOOL_OUT", OutFile());
        HostRun run = RunHost(LIFECYCLE_HOST_FILE, m_strPlugin, commands, m_work / "cwd", environment);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        return run;
    }

    std::string OutFile() const { return m_work / "tool-out"; }

    TempDir m_pluginDir;
    TempDir m_work;
    std::string m_strPlugin;
    std::string m_strTool;
};

TEST_F(ConfigurationToolTest, PassesTheTextAsExactlyOneArgument) {
    const std::string marker = m_work / "injected";
    const std::vector<std::string> texts = {
        "Database=/data/plant one.db; Log=/var/log/kelbo log.txt",
        "say \"hello\" twice \"\"",
        "$(touch " + marker + "-dollar)",
        "`touch " + marker + "-backtick`",
        "a; touch " + marker + "-semicolon",
        "ends in a backslash \\\" and a quote",
        "trailing backslash \\",
        "  leading and trailing blanks\t ",
        "'single' & | > <",
        "",
        // A Windows program splits its one command line itself: backslashes
        // count only before a quote, and a quote may end or open a quoted part.
        "\\\\server\\share\\dir\\",
        "two trailing backslashes \\\\",
        "backslashes before a quote \\\\\"",
        "\"",
        "\\",
        "\"\"\"",
        "%PATH% ^& \"^|\" !x!",
        "tab\tnewline\ncarriage\rreturn",
        "Z\xC3\xBCrich \xCE\xA9 \xE2\x9C\x93",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        RemoveFile(OutFile());
        const HostRun run = Run({"config:" + text});
        const std::vector<std::string> started{"config OK " + testplatform::Hex(text)};
        // Waiting for the tool's output makes sense only when it was started.
        if (run.lines != started) {
            ADD_FAILURE() << "the tool was not started:\n" << testing::PrintToString(run.lines) << "\n" << run.errors;
            continue;
        }
        if (!WaitForFile(OutFile())) {
            ADD_FAILURE() << "the tool did not run";
            continue;
        }
        EXPECT_EQ(ReadFile(OutFile()), Record({text}));
    }
    for (const char* suffix : {"-dollar", "-backtick", "-semicolon"}) {
        EXPECT_FALSE(FileExists(marker + suffix)) << "a command in the text ran: " << suffix;
    }
}

TEST_F(ConfigurationToolTest, ToolSeesIllFormedBytesAsReplacementCharacters) {
    struct Case {
        std::string text;      // passed in, and handed back unchanged
        std::string argument;  // what the tool receives
    };
    const Case cases[] = {
        {"abc\xC3(", "abc\xEF\xBF\xBD("},
        {"\xFF", "\xEF\xBF\xBD"},
        {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testplatform::Hex(c.text));
        RemoveFile(OutFile());
        // Spelt in hex, since a Windows command line cannot carry these bytes.
        const HostRun run = Run({"confighex:" + testplatform::Hex(c.text)});
        EXPECT_EQ(run.lines, std::vector<std::string>{"config OK " + testplatform::Hex(c.text)}) << run.errors;
        ASSERT_TRUE(WaitForFile(OutFile()));
        EXPECT_EQ(ReadFile(OutFile()), Record({c.argument}));
    }
}

TEST_F(ConfigurationToolTest, StartsTheToolInADirectoryWithANonAsciiName) {
    const std::string directory = m_work / "Z\xC3\xBCrich-\xCE\xA9";
    ASSERT_TRUE(MakeDirectory(directory));
    const std::string plugin = InstallPlugin(directory);
    CopyFile(LIFECYCLE_TOOL_FILE, directory + "/" + kToolFile);
    const std::string text = "Database=" + directory + "/plant.db";
    const HostRun run = RunHost(LIFECYCLE_HOST_FILE, plugin, {"config:" + text}, m_work / "cwd",
                                {{"KELBO_TEST_TOOL_OUT", OutFile()}});
    EXPECT_EQ(run.lines, std::vector<std::string>{"config OK " + testplatform::Hex(text)}) << run.errors;
    ASSERT_TRUE(WaitForFile(OutFile()));
    EXPECT_EQ(ReadFile(OutFile()), Record({text}));
}

TEST_F(ConfigurationToolTest, ReturnsWhileTheToolRunsAndLeavesNoChildBehind) {
    const std::string release = m_work / "release";
    const std::string finished = OutFile() + ".finished";
    const auto before = std::chrono::steady_clock::now();
    const HostRun run =
        Run(AndNoChildLeft({"config:Database=plant.db"}, "children"), {{"KELBO_TEST_TOOL_RELEASE", release}});
    const auto took = std::chrono::steady_clock::now() - before;

    // The tool waits for the release file, so it is still running now.
    EXPECT_EQ(run.lines, AndNoChildLeft({"config OK " + testplatform::Hex("Database=plant.db")}, "children none")) << run.errors;
    EXPECT_LT(took, std::chrono::seconds(10));
    ASSERT_TRUE(WaitForFile(OutFile()));
    EXPECT_FALSE(FileExists(finished));

    WriteFile(release, "");
    ASSERT_TRUE(WaitForFile(finished));
    EXPECT_EQ(ReadFile(finished), "released");
}

TEST_F(ConfigurationToolTest, FailsWithoutWritingWhenTheToolCannotStart) {
    // A working tool lies in the working directory and on the search path,
    // where it must not be taken from.
    CopyFile(LIFECYCLE_TOOL_FILE, m_work / ("cwd/" + kToolFile));
    struct Case {
        const char* what;
        void (*prepare)(const std::string& toolPath);
    };
    const Case cases[] = {
        {"no tool beside the plug-in", [](const std::string& path) { RemoveFile(path); }},
#if !defined(_WIN32)
        // Windows has no permission to execute apart from reading.
        {"not executable", [](const std::string& path) { CopyFile(LIFECYCLE_TOOL_FILE, path, 0644); }},
#endif
        {"no program", [](const std::string& path) { WriteFile(path, "echo this is no program\n", 0755); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare(m_strTool);
        RemoveFile(OutFile());
        const HostRun run = Run(AndNoChildLeft({"config:Database=plant.db"}, "children"), {{"PATH", m_work / "cwd"}});
        EXPECT_EQ(run.lines, AndNoChildLeft({"config ERROR"}, "children none")) << run.errors;
        EXPECT_FALSE(WaitForFile(OutFile(), std::chrono::milliseconds(200))) << "some tool ran";
    }
}

// Any user of the machine reads a program's command line (ps,
// /proc/PID/cmdline), so a configuration that holds a password reaches the
// tool on its standard input, behind the argument "-", and nothing of it is
// in any process's command line.  The tool gets the descriptors it needs and
// no other, and the host keeps none of the pipe.
TEST_F(ConfigurationToolTest, HandsAPasswordToTheToolOnItsStandardInputOnly) {
    const std::string release = m_work / "release";
    const std::string heldOpen = m_work / "held-open";
    WriteFile(heldOpen, "");
    // Unique to this run, so that no other process shows it by chance.
    const std::string secret = "Hx" + std::to_string(testplatform::OpenHandleCount()) + "Qv" +
                               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const struct {
        std::string text;
        std::string received;  // as the runtime decodes it
    } cases[] = {
        {"Backend=PostgreSQL;Connection={host=db user=kelbo password=" + secret + "}", ""},
        {"Backend=PostgreSQL;Connection={host=db PASSWORD = '" + secret + " x'}", ""},
        {"Backend=PostgreSQL;Connection=postgresql://kelbo:" + secret + "@db/plant", ""},
        {"Backend=PostgreSQL;Connection=postgresql://db/plant?pass%77ord=" + secret, ""},
        // Line ends, a Ctrl-Z and an ill-formed byte: Windows must not read
        // the pipe as text.
        {"Backend=PostgreSQL;Connection={host=db\r\npassword=" + secret + "\x1a \xFF}",
         "Backend=PostgreSQL;Connection={host=db\r\npassword=" + secret + "\x1a \xEF\xBF\xBD}"},
        // As an argument, the text "-" would mean standard input.
        {"-", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testplatform::Hex(c.text));
        RemoveFile(OutFile());
        RemoveFile(release);
        std::vector<std::string> commands{"fds", "confighex:" + testplatform::Hex(c.text), "fds"};
#if !defined(_WIN32)
        commands.insert(commands.begin(), "leakfd:" + heldOpen);
#endif
        const HostRun run = Run(AndNoChildLeft(commands, "children"), {{"KELBO_TEST_TOOL_RELEASE", release}});
        ASSERT_EQ(run.lines.size(), AndNoChildLeft(commands, "children").size()) << run.errors;
        const std::size_t config = commands.size() - 2;
        EXPECT_EQ(run.lines[config], "config OK " + testplatform::Hex(c.text));
        EXPECT_EQ(run.lines[config - 1], run.lines[config + 1]) << "the host holds another file after the start";
#if !defined(_WIN32)
        EXPECT_EQ(run.lines.back(), "children none");
#endif
        ASSERT_TRUE(WaitForFile(OutFile()));
        EXPECT_EQ(ReadFile(OutFile()), RecordFromInput(c.received.empty() ? c.text : c.received));
#if defined(__linux__)
        // The tool runs until it is released, so its command line is there.
        EXPECT_EQ(CommandLineOf(ReadFile(OutFile() + ".pid")), m_strTool + std::string("\0-\0", 3));
        EXPECT_EQ(ProcessesShowing(secret), std::vector<std::string>{});
        EXPECT_EQ(ReadFile(OutFile() + ".fds"), "fds");
#endif
        WriteFile(release, "");
        ASSERT_TRUE(WaitForFile(OutFile() + ".finished"));
        RemoveFile(OutFile() + ".finished");
    }
}

// A text larger than a pipe holds does not make the host wait for the tool:
// the tool here reads nothing until it is released, long after the call
// returned.
TEST_F(ConfigurationToolTest, HandsOverALargeSecretWithoutWaitingForTheTool) {
    const std::string release = m_work / "release";
    constexpr std::size_t kLength = 1 << 20;
    const auto before = std::chrono::steady_clock::now();
    const HostRun run = Run(AndNoChildLeft({"configsecret:" + std::to_string(kLength)}, "children"),
                            {{"KELBO_TEST_TOOL_RELEASE", release}, {"KELBO_TEST_TOOL_HOLD_INPUT", "1"}});
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
    EXPECT_EQ(run.lines, AndNoChildLeft({"config OK length " + std::to_string(kLength)}, "children none"))
        << run.errors;
    ASSERT_TRUE(WaitForFile(OutFile() + ".pid"));
    EXPECT_FALSE(FileExists(OutFile()));
    WriteFile(release, "");
    ASSERT_TRUE(WaitForFile(OutFile()));
    const std::string record = ReadFile(OutFile());
    EXPECT_EQ(record.rfind(Record({"-"}) + "stdin " + std::to_string(kLength) + ":Backend=PostgreSQL;", 0), 0u)
        << record.substr(0, 200);
    EXPECT_EQ(record.size(), RecordFromInput(std::string(kLength, 'x')).size());
}

#if defined(LIFECYCLE_REAL_TOOL_FILE)
// The tool itself, started by the plug-in with a configuration that holds a
// password, reads it from its input: the log it names gets the reason the
// open failed, and nothing of the password.
TEST_F(ConfigurationToolTest, TheToolReadsAConfigurationWithAPasswordFromItsInput) {
    CopyFile(LIFECYCLE_REAL_TOOL_FILE, m_strTool);
    const std::string log = m_work / "tool.log";
    const std::string text =
        "Log=" + log + ";Backend=PostgreSQL;Connection={host=127.0.0.1 port=1 password=Zq7Secret Wx9Tail}";
    const HostRun run = Run({"confighex:" + testplatform::Hex(text)});
    EXPECT_EQ(run.lines, std::vector<std::string>{"config OK " + testplatform::Hex(text)}) << run.errors;
    std::string written;
    for (int waited = 0; waited < 200 && written.find('\n') == std::string::npos; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (FileExists(log)) written = ReadFile(log);
    }
    // libpq refuses the words after the password; a build without it the
    // backend.
    const bool refused = written.find("missing \"=\" after \"***\" in connection info string") != std::string::npos ||
                         written.find("This build has no PostgreSQL backend.") != std::string::npos;
    EXPECT_TRUE(refused) << written;
    EXPECT_EQ(written.find("Zq7"), std::string::npos) << written;
    EXPECT_EQ(written.find("Wx9"), std::string::npos) << written;
}
#endif

TEST(ConfigurationTool, RefusesNullArgumentsWithoutWriting) {
    char marker;
    auto* const hMarker = reinterpret_cast<kelbo2_string_struct*>(&marker);
    kelbo2_string_struct* hNew = hMarker;
    EXPECT_EQ(kelbo2_updateConfiguration(nullptr, &hNew), KELBO2_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(hNew, hMarker);
    EXPECT_EQ(kelbo2_updateConfiguration("Database=plant.db", nullptr), KELBO2_STATUS_INVALID_ARGUMENT);
}

}  // namespace
