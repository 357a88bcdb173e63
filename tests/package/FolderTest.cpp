// kelbo2 and the plug-in folder as a user meets them: the program started by
// its name from another folder, a folder that is not there, and a module
// that needs a library the system does not have.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/ProgramRun.h"
#include "tests/support/TestPlatform.h"

namespace {

using clitest::ProgramRun;
using clitest::RunProgram;

std::string Library(const std::string& name) {
#if defined(_WIN32)
    return name + ".dll";
#else
    return name + ".so";
#endif
}

class PluginFolder : public ::testing::Test {
protected:
    void SetUp() override {
        m_scratch = testplatform::MakeTempDirectory("kelbo-package-");
        m_plant = testplatform::JoinPath(m_scratch, "plant.db");
        const ProgramRun generated = RunProgram(KELBO_GENERATOR, {"--out", m_plant, "--small"}, m_scratch);
        ASSERT_EQ(generated.exitCode, 0) << generated.err;
    }
    void TearDown() override { testplatform::RemoveTree(m_scratch); }

    // A folder with copies of the built plug-in and runtime library, and the
    // given file as its access library module.
    std::string FolderWithModule(const std::string& module) {
        const char* built = std::getenv("KELBO_PLUGIN_DIR");
        EXPECT_NE(built, nullptr);
        const std::string folder = testplatform::JoinPath(m_scratch, "folder");
        testplatform::MakeDirectory(folder);
        for (const std::string& name : {Library("OrvidAccess.Kelbo"), Library("OrvidAccess.Runtime")}) {
            Copy(testplatform::JoinPath(built ? built : "", name), testplatform::JoinPath(folder, name));
        }
        Copy(module, testplatform::JoinPath(folder, "OrvidAccess.Adapter.dll"));
        return folder;
    }
    static void Copy(const std::string& from, const std::string& to) {
        testplatform::WriteWholeFile(to, testplatform::ReadWholeFile(from), 0755);
    }

    std::string m_scratch;
    std::string m_plant;
};

// The cells of the row named `check` in check's table, whose columns are
// set apart by at least two blanks; empty when there is no such row.
std::vector<std::string> Row(const std::string& table, const std::string& check) {
    static const std::regex kColumns("^(\\S+) {2,}(\\S+) {2,}(.*)$");
    std::string line;
    for (std::size_t begin = 0; begin < table.size();) {
        std::size_t end = table.find('\n', begin);
        if (end == std::string::npos) end = table.size();
        line = table.substr(begin, end - begin);
        begin = end + 1;
        std::smatch match;
        if (std::regex_match(line, match, kColumns) && match[1] == check) return {match[2], match[3]};
    }
    return {};
}

TEST_F(PluginFolder, CheckReportsAMissingFolderAsMissing) {
    const std::string folder = testplatform::JoinPath(m_scratch, "nowhere");
    const std::string plugin = testplatform::JoinPath(folder, Library("OrvidAccess.Kelbo"));
    const ProgramRun check = RunProgram(KELBO2_PROGRAM, {"--plugin", plugin, "check"}, m_scratch);
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(Row(check.out, "folder"), (std::vector<std::string>{"missing", folder + ": there is no such folder"}))
        << check.out;

    const ProgramRun identity = RunProgram(KELBO2_PROGRAM, {"--plugin", plugin, "identity"}, m_scratch);
    EXPECT_EQ(identity.exitCode, 1);
    EXPECT_NE(identity.err.find("kelbo2: there is no folder " + folder + "\n"), std::string::npos) << identity.err;
}

// The loader's own message names the library as the module names it; check
// and a failed open both say plainly that the module needs it.
TEST_F(PluginFolder, AModuleThatNeedsALibraryTheSystemLacksNamesIt) {
    const std::string folder = FolderWithModule(KELBO_ABSENT_MODULE);
    const std::string plugin = testplatform::JoinPath(folder, Library("OrvidAccess.Kelbo"));
    const std::string needs =
        std::string("needs ") + KELBO_ABSENT_LIBRARY + ", and the system's loader does not find it";

    const ProgramRun check = RunProgram(KELBO2_PROGRAM, {"--plugin", plugin, "check"}, m_scratch);
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(Row(check.out, "OrvidAccess.Adapter.dll"),
              (std::vector<std::string>{"present", "the access library module"}))
        << check.out;
    EXPECT_EQ(Row(check.out, "module"), (std::vector<std::string>{"failed", needs})) << check.out;

    const ProgramRun tree = RunProgram(KELBO2_PROGRAM, {"--plugin", plugin, "--database", m_plant, "tree"}, m_scratch);
    EXPECT_EQ(tree.exitCode, 1);
    EXPECT_NE(
        tree.err.find("kelbo2: " + testplatform::JoinPath(folder, "OrvidAccess.Adapter.dll") + " " + needs + "\n"),
        std::string::npos)
        << tree.err;
}

#if !defined(_WIN32)
// A program started through PATH knows itself by its name alone; kelbo2 must
// still find the plug-in folder beside its own file, from any folder, also
// when PATH holds a link to it.
TEST_F(PluginFolder, Kelbo2StartedThroughPathFromAnotherFolderFindsThePlugin) {
    const std::string program = KELBO2_PROGRAM;
    const std::string programFolder = program.substr(0, program.rfind('/'));
    const std::string elsewhere = testplatform::JoinPath(m_scratch, "elsewhere");
    const std::string links = testplatform::JoinPath(m_scratch, "links");
    testplatform::MakeDirectory(elsewhere);
    testplatform::MakeDirectory(links);
    const ProgramRun linked = RunProgram("/bin/ln", {"-s", KELBO2_PROGRAM, links + "/kelbo2"}, m_scratch);
    ASSERT_EQ(linked.exitCode, 0) << linked.err;
    for (const std::string& directory : {programFolder, links}) {
        const ProgramRun run = RunProgram(
            "/bin/sh", {"-c", "kelbo2 --database \"$1\" --csv current 'Zürich/Reaktor R101/Druck'", "sh", m_plant},
            elsewhere, {"PATH=" + directory + ":/usr/bin:/bin"});
        EXPECT_EQ(run.exitCode, 0) << directory << ": " << run.err;
        EXPECT_EQ(run.out.rfind("Tag,Type,Value,Updated\r\nZürich/Reaktor R101/Druck,float,", 0), 0u) << run.out;
    }
}
#endif

}  // namespace
