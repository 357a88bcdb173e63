// kelbo2 run against the sample scenarios, row by row of the table in
// scenarios/README.md: each row's command must end with the row's status,
// show the row's text and write the row's log line, and no run may log a line
// that the table does not list.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/ProgramRun.h"
#include "tests/integration/HistorianFixture.h"
#include "tests/integration/PluginFunctions.h"

namespace {

struct Row {
    int line = 0;  // in the README, for messages
    std::string scenario;
    std::string fault;
    std::string command;  // without "kelbo2 "; empty: no kelbo2 command
    std::string status;
    std::string sees;
    std::vector<std::string> logLines;
};

std::string Trim(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return std::string();
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// The texts of the code spans of a cell.
std::vector<std::string> Codes(const std::string& cell) {
    std::vector<std::string> codes;
    for (std::size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
        const std::size_t close = cell.find('`', open + 1);
        if (close == std::string::npos) break;
        codes.push_back(cell.substr(open + 1, close - open - 1));
        open = close;
    }
    return codes;
}

// The text of the first code span of a cell, or empty for a cell without one.
std::string Code(const std::string& cell) {
    const std::vector<std::string> codes = Codes(cell);
    return codes.empty() ? std::string() : codes.front();
}

std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream stream(line.substr(1));
    std::string cell;
    while (std::getline(stream, cell, '|')) cells.push_back(Trim(cell));
    return cells;
}

// The rows of the table whose header begins "| Scenario | Fault |".
std::vector<Row> ReadTable(const std::string& readme) {
    std::vector<Row> rows;
    std::istringstream lines(readme);
    std::string line;
    bool inTable = false;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (line.rfind("| Scenario | Fault |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable || line.rfind("|---", 0) == 0) continue;
        if (line.empty() || line[0] != '|') break;
        const std::vector<std::string> cells = Cells(line);
        if (cells.size() != 6) ADD_FAILURE() << "README line " << number << " has " << cells.size() << " cells";
        if (cells.size() != 6) continue;
        Row row{number, cells[0], cells[1], Code(cells[2]), cells[3], Code(cells[4]), Codes(cells[5])};
        if (row.command.rfind("kelbo2 ", 0) == 0) row.command.erase(0, 7);
        rows.push_back(row);
    }
    return rows;
}

// Words split at blanks; "\ " is a blank inside a word.
std::vector<std::string> Words(const std::string& command) {
    std::vector<std::string> words(1);
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (command[i] == '\\' && i + 1 < command.size() && command[i + 1] == ' ') {
            words.back() += ' ';
            ++i;
        } else if (command[i] == ' ') {
            if (!words.back().empty()) words.emplace_back();
        } else {
            words.back() += command[i];
        }
    }
    return words;
}

// The log lines without their time.
std::vector<std::string> LogLines(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream stream(log);
    std::string line;
    while (std::getline(stream, line)) lines.push_back(line.substr(line.find(' ') + 1));
    return lines;
}

class ScenarioTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_rows = ReadTable(endtoend::ReadTextFile(KELBO_SCENARIO_DIR "/README.md"));
        for (const Row& row : s_rows) {
            s_listedLines.insert(row.logLines.begin(), row.logLines.end());
        }
    }

    static std::vector<Row> s_rows;
    static std::set<std::string> s_listedLines;
    endtoend::TempDirectory m_directory;
};

std::vector<Row> ScenarioTable::s_rows;
std::set<std::string> ScenarioTable::s_listedLines;

// Each fault of faults.json has a row whose fault names its operation and the
// last name of its node or tag.
TEST_F(ScenarioTable, TheTableCoversBothSamplesAndEveryFaultOfTheFile) {
    std::set<std::string> scenarios;
    for (const Row& row : s_rows) scenarios.insert(row.scenario);
    EXPECT_EQ(scenarios, (std::set<std::string>{"healthy.json", "faults.json"}));
    const auto file = nlohmann::json::parse(endtoend::ReadTextFile(KELBO_SCENARIO_DIR "/faults.json"));
    ASSERT_FALSE(file.at("faults").empty());
    for (const auto& fault : file.at("faults")) {
        const std::string operation = "`" + fault.at("operation").get<std::string>() + "`";
        const std::string path = fault.value("node", fault.value("tag", std::string()));
        const std::string name = path.substr(path.rfind('/') + 1);
        bool listed = false;
        for (const Row& row : s_rows) {
            listed = listed || (row.scenario == "faults.json" && row.fault.find(operation) != std::string::npos &&
                                row.fault.find(name) != std::string::npos);
        }
        EXPECT_TRUE(listed) << operation << " " << path;
    }
}

TEST_F(ScenarioTable, EveryRowWithACommandGivesItsStatusTextAndLogLine) {
    ASSERT_FALSE(s_rows.empty());
    for (const Row& row : s_rows) {
        if (row.command.empty()) continue;
        SCOPED_TRACE("README line " + std::to_string(row.line) + ": kelbo2 " + row.command);
        const std::string log = m_directory.File("log-" + std::to_string(row.line) + ".txt");
        std::vector<std::string> args = {"--config",
                                         "Backend=Scenario;File=" KELBO_SCENARIO_DIR "/" + row.scenario + ";Log=" + log};
        for (const std::string& word : Words(row.command)) args.push_back(word);
        const clitest::ProgramRun run = clitest::RunProgram(KELBO2_PROGRAM, args, m_directory.Path());

        const bool ok = row.status.rfind("KELBO2_STATUS_OK", 0) == 0;
        ASSERT_TRUE(ok || row.status.rfind("KELBO2_STATUS_ERROR", 0) == 0) << row.status;
        EXPECT_EQ(run.exitCode, ok ? 0 : 1) << run.err;
        if (!ok) {
            EXPECT_NE(run.err.find("failed: KELBO2_STATUS_ERROR"), std::string::npos) << run.err;
        }
        EXPECT_NE((ok ? run.out : run.err).find(row.sees), std::string::npos) << run.out << run.err;

        const std::vector<std::string> lines = LogLines(endtoend::ReadTextFile(log));
        for (const std::string& expected : row.logLines) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
        }
        for (const std::string& line : lines) EXPECT_EQ(s_listedLines.count(line), 1u) << "not in the table: " << line;
        if (row.scenario == "healthy.json") {
            EXPECT_TRUE(lines.empty());
        }
    }
}

// What examples/host.c shows of a scenario: a line "NAME/" per node and
// "NAME = VALUE" per tag with its current value read alone.
struct HostView {
    int nodes = 0;
    int tags = 0;
    std::map<std::string, std::string> values;  // by tag name
};

HostView ReadHostOutput(const std::string& out) {
    HostView view;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // The example host writes text: on Windows its lines end in CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t equals = line.find(" = ");
        if (equals == std::string::npos) {
            EXPECT_EQ(line.back(), '/') << line;
            ++view.nodes;
        } else {
            view.values[Trim(line.substr(0, equals))] = line.substr(equals + 3);
            ++view.tags;
        }
    }
    return view;
}

// examples/host.c run on both samples: it walks as many nodes as kelbo2's
// tree counts, its log holds what the tree rows log and nothing the table
// lacks, and each tag that a current row reads shows that row's answer: a
// read that fails, a null or the value.
TEST_F(ScenarioTable, TheExampleHostSeesWhatTheTableSays) {
    for (const std::string scenario : {"healthy.json", "faults.json"}) {
        SCOPED_TRACE(scenario);
        const std::string log = m_directory.File("host-" + scenario + ".log");
        const clitest::ProgramRun run = clitest::RunProgram(
            KELBO_EXAMPLE_HOST, {KELBO_PLUGIN_FILE, "Backend=Scenario;File=" KELBO_SCENARIO_DIR "/" + scenario + ";Log=" + log},
            m_directory.Path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const HostView view = ReadHostOutput(run.out);

        std::set<std::string> expectedLog;
        for (const Row& row : s_rows) {
            if (row.scenario != scenario) continue;
            const std::vector<std::string> words = Words(row.command);
            // What the tree costs is logged at every open.
            if (!words.empty() && words[0] == "tree") expectedLog.insert(row.logLines.begin(), row.logLines.end());
            if (words.size() == 1 && words[0] == "tree" && row.sees.find(" nodes, ") != std::string::npos) {
                EXPECT_EQ(std::to_string(view.nodes) + " nodes, " + std::to_string(view.tags) + " tags", row.sees);
            }
            if (words.size() != 2 || words[0] != "current") continue;
            const std::string tag = words[1].substr(words[1].rfind('/') + 1);
            const std::string shown = view.values.count(tag) ? view.values.at(tag) : "(not shown)";
            if (row.sees == "kelbo2_connectionReadCurrentData failed") {
                EXPECT_EQ(shown, "(read failed)") << tag;
            } else if (row.status == "KELBO2_STATUS_OK") {
                const std::string last = row.sees.substr(row.sees.rfind(' ') + 1);
                EXPECT_EQ(shown, last) << tag;
            }
        }
        const std::vector<std::string> lines = LogLines(endtoend::ReadTextFile(log));
        const std::set<std::string> logged(lines.begin(), lines.end());
        for (const std::string& line : expectedLog) EXPECT_EQ(logged.count(line), 1u) << "not logged: " << line;
        for (const std::string& line : logged) EXPECT_EQ(s_listedLines.count(line), 1u) << "not in the table: " << line;
    }
}

// The two rows that kelbo2 cannot show, through the plug-in's functions: the
// batch times of Anlage/Chargen fail, those of its sibling do not, and the
// clock fails on its second call only.
TEST_F(ScenarioTable, TheBatchTimesAndClockRowsHoldThroughThePlugin) {
    const auto& f = endtoend::Plugin();
    const auto rowOf = [](const std::string& operation) {
        for (const Row& row : s_rows) {
            if (row.fault.find("`" + operation + "`") != std::string::npos) return row;
        }
        return Row();
    };
    const auto rowStatus = [&](const std::string& operation) { return rowOf(operation).status; };
    EXPECT_EQ(rowStatus("GetBatchInfo"), "KELBO2_STATUS_ERROR from `kelbo2_nodeGetBatchTimes`");
    EXPECT_EQ(rowStatus("CurrentTime"),
              "KELBO2_STATUS_OK (the scenario's now), then KELBO2_STATUS_ERROR from "
              "`kelbo2_connectionGetCurrentTime`, then KELBO2_STATUS_OK with -1");

    ASSERT_EQ(f.initialize(), KELBO2_STATUS_OK);
    const std::string configuration = "Backend=Scenario;File=" KELBO_SCENARIO_DIR "/faults.json;Log=" +
                                      m_directory.File("log.txt");
    kelbo2_connection_struct* hConnection = nullptr;
    ASSERT_EQ(f.connectionOpen(configuration.c_str(), &hConnection), KELBO2_STATUS_OK);
    kelbo2_node_struct* hPlant = nullptr;
    kelbo2_node_struct* hHistory = nullptr;
    kelbo2_node_struct* hBatches = nullptr;
    ASSERT_EQ(f.connectionGetNode(hConnection, 0, &hPlant), KELBO2_STATUS_OK);
    ASSERT_EQ(f.nodeGetNode(hPlant, 1, &hHistory), KELBO2_STATUS_OK);
    ASSERT_EQ(f.nodeGetNode(hPlant, 2, &hBatches), KELBO2_STATUS_OK);

    const kelbo2_long hint = 1795996800 + 3600;  // 2026-11-30T01:00:00Z
    kelbo2_long begin = -5, end = -5;
    EXPECT_EQ(f.nodeGetBatchTimes(hHistory, "C-001", hint, &begin, &end), KELBO2_STATUS_OK);
    EXPECT_EQ(begin, 1795996800);
    EXPECT_EQ(end, 1795996800 + 36000);
    begin = end = -5;
    EXPECT_EQ(f.nodeGetBatchTimes(hBatches, "C-002", hint, &begin, &end), KELBO2_STATUS_ERROR);
    EXPECT_EQ(begin, -5);

    kelbo2_long now = 0;
    EXPECT_EQ(f.connectionGetCurrentTime(hConnection, &now), KELBO2_STATUS_OK);
    EXPECT_EQ(now, 1796083200);  // the scenario's now, 2026-12-01T00:00:00Z
    EXPECT_EQ(f.connectionGetCurrentTime(hConnection, &now), KELBO2_STATUS_ERROR);
    EXPECT_EQ(now, 1796083200);
    EXPECT_EQ(f.connectionGetCurrentTime(hConnection, &now), KELBO2_STATUS_OK);
    EXPECT_EQ(now, -1);
    EXPECT_EQ(f.connectionClose(hConnection), KELBO2_STATUS_OK);
    EXPECT_EQ(f.uninitialize(), KELBO2_STATUS_OK);

    const std::vector<std::string> lines = LogLines(endtoend::ReadTextFile(m_directory.File("log.txt")));
    for (const char* operation : {"GetBatchInfo", "CurrentTime"}) {
        const Row row = rowOf(operation);
        ASSERT_FALSE(row.logLines.empty()) << operation;
        for (const std::string& expected : row.logLines) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
        }
    }
}

}  // namespace
