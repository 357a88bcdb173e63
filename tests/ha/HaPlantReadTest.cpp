// The sample plant loaded through HAProxy's primary port reads through the
// plug-in (kelbo2, as a user runs it) from the primary port and from the
// standby port exactly as it reads from the file it was loaded from: the
// tree, every tag's current value and update time, and a history of every
// tag from before its first sample to past its last, off the samples' grid.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/ha/HaCluster.h"
#include "tests/integration/HistorianFixture.h"
#include "tests/support/TestPlatform.h"

namespace hatest {
namespace {

using Arguments = std::vector<std::string>;

// kelbo2's CSV output for a command, after the given source options.
std::string Kelbo2(const Arguments& source, const Arguments& command) {
    Arguments arguments{KELBO2_PROGRAM};
    arguments.insert(arguments.end(), source.begin(), source.end());
    arguments.push_back("--csv");
    arguments.insert(arguments.end(), command.begin(), command.end());
    const testplatform::ProgramRun run = testplatform::RunProgram(arguments, "/");
    if (run.exitCode != 0) ADD_FAILURE() << "kelbo2 answered " << run.exitCode << ": " << run.errors;
    return run.output;
}

// The tags' paths of a tree listing ("Path,Kind,Nodes,Tags" lines, ended
// with CR LF as CSV is).
std::vector<std::string> TagPaths(const std::string& tree) {
    std::vector<std::string> paths;
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto kind = line.rfind(",tag,,");
        if (kind != std::string::npos && kind + 6 == line.size()) paths.push_back(line.substr(0, kind));
    }
    return paths;
}

int Lines(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

TEST(HaPlantRead, ThePrimaryAndTheStandbyPortReadTheLoadedPlantAsTheFile) {
    const HaCluster& ha = HaCluster::Shared();
    const endtoend::TempDirectory directory;
    const std::string plant = directory.File("plant.db");
    const testplatform::ProgramRun generated =
        testplatform::RunProgram({KELBO_GENERATOR, "--out", plant, "--small"}, "/");
    ASSERT_EQ(generated.exitCode, 0) << generated.output << generated.errors;

    pgtest::TestDatabase database(ha.AsCluster());
    LoadWithTool(plant, database.Primary());
    WaitForReplicas(ha.Primary());

    const Arguments file{"--database", plant};
    const std::string tree = Kelbo2(file, {"tree"});
    const std::vector<std::string> tags = TagPaths(tree);
    ASSERT_EQ(tags.size(), 23u) << tree;
    Arguments current{"current"};
    current.insert(current.end(), tags.begin(), tags.end());
    // The small plant's day ends 2026-12-01T00:00Z with samples every ten
    // minutes: seven-minute points from an hour before its start to an hour
    // past its end interpolate between samples and fall outside them.
    Arguments history{"history", "--start", "2026-11-29T23:00:00Z", "--interval", "7m", "--count", "224"};
    history.insert(history.end(), tags.begin(), tags.end());
    const std::string currentValues = Kelbo2(file, current);
    const std::string historyValues = Kelbo2(file, history);
    ASSERT_EQ(Lines(currentValues), 24) << currentValues;
    ASSERT_EQ(Lines(historyValues), 225) << historyValues;

    const struct {
        const char* port;
        std::string conninfo;
    } ports[] = {{"primary", database.Primary()}, {"standby", pgtest::WithDatabase(ha.Standby(), database.Name())}};
    for (const auto& port : ports) {
        SCOPED_TRACE(port.port);
        const Arguments server{"--config", pgtest::TestDatabase::Configuration(port.conninfo)};
        EXPECT_EQ(Kelbo2(server, {"tree"}), tree);
        EXPECT_EQ(Kelbo2(server, current), currentValues);
        EXPECT_EQ(Kelbo2(server, history), historyValues);
    }
}

}  // namespace
}  // namespace hatest
