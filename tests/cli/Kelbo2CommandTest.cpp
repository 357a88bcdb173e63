// kelbo2 run as a program: each command against the small historian whose
// content is known, the failures and their exit codes, and a walk over a
// generated sample plant.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/integration/HistorianFixture.h"
#include "tests/cli/ProgramRun.h"
#include "tests/support/TestPlatform.h"

namespace clitest {
namespace {

using Args = std::vector<std::string>;

// A shared library's file name on this platform.
std::string Library(const std::string& name) {
#if defined(_WIN32)
    return name + ".dll";
#else
    return name + ".so";
#endif
}

#if defined(_WIN32)
// The system's text for an error code, as a program shows it to a user.
std::string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text itself and stores its address through the
    // buffer argument, hence the cast of a pointer to the pointer. If the call fails, text stays
    // null and the message is empty.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text != nullptr ? testplatform::Narrow(text) : std::string();
    // The buffer belongs to the caller and came from the system's local heap, so it goes back
    // through LocalFree, after the copy into message has been made.
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message;
}
#endif

// Records of CSV text (RFC 4180: quoted fields, doubled quotes, CRLF).
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    // Reads the text one character at a time, with `quoted` as the only state between characters.
    // Inside quotes, commas and line breaks are plain text, so a value with a newline stays one
    // field of one record.
    std::vector<std::vector<std::string>> records;
    // A record starts with one empty field, so record.back() is valid at every step, and an empty
    // line becomes a record with a single empty field.
    std::vector<std::string> record(1);
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the closing one. In "a""b" the second
            // quote is followed by a third, so one quote is added and both are consumed; the last
            // quote has no such neighbour and ends the quoting.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                record.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                record.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            // Opens the next field at once, so "a,," gives three fields, the last two empty, as in
            // the tree's rows for tags.
            record.emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // Only CRLF outside quotes completes a record; a lone CR or LF is kept as part of the
            // field.
            records.push_back(record);
            record.assign(1, std::string());
            ++i;
        } else {
            record.back() += c;
        }
    }
    // The record still being built is not added, so text after the last CRLF does not show up in
    // the result. The sizes the tests expect count on output that ends each row with CRLF.
    return records;
}

// Holds one temporary directory with two historians for the whole suite: the small one with known
// content and a generated plant. The tests share that directory and also put logs and plug-in
// folders of their own into it, so each uses file names that no other test uses.
class Kelbo2 : public ::testing::Test {
protected:
    // Runs once before the first test. The directory has to come first, because both database
    // paths are formed from it.
    static void SetUpTestSuite() {
        s_pDirectory = std::make_unique<endtoend::TempDirectory>();
        endtoend::WriteFixtureHistorian(FixturePath());
        const ProgramRun generated =
            RunProgram(KELBO_GENERATOR, {"--out", PlantPath(), "--small"}, s_pDirectory->Path());
        ASSERT_EQ(generated.exitCode, 0) << generated.err;
    }
    // Drops the directory object when the suite ends, not at some point during static destruction.
    // No path helper may be called after this, as each dereferences the pointer.
    static void TearDownTestSuite() { s_pDirectory.reset(); }

    static std::string FixturePath() { return s_pDirectory->File("fixture.db"); }
    static std::string PlantPath() { return s_pDirectory->File("plant.db"); }

    static ProgramRun Run(const Args& args) { return RunProgram(KELBO2_PROGRAM, args, s_pDirectory->Path()); }
    // kelbo2 on the fixture historian, with the plug-in found in its default
    // place beside the program.
    static ProgramRun OnFixture(Args args) {
        // The option goes in front of the command, giving for example: --database <fixture> tree.
        // The list is taken by value, so a test can pass the same arguments again with more added.
        args.insert(args.begin(), {"--database", FixturePath()});
        return Run(args);
    }
    // The same for the generated plant, whose content the tests must not assume.
    static ProgramRun OnPlant(Args args) {
        args.insert(args.begin(), {"--database", PlantPath()});
        return Run(args);
    }

    // A pointer, so that the directory is made by the suite's setup and not when the program
    // starts.
    static std::unique_ptr<endtoend::TempDirectory> s_pDirectory;
};

std::unique_ptr<endtoend::TempDirectory> Kelbo2::s_pDirectory;

// Expects success with exactly `expected` on standard output and nothing on
// standard error.
void ExpectOutput(const ProgramRun& run, const std::string& expected) {
    // Prints standard error when the exit code is wrong, since that is where kelbo2 gives its
    // reason.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
}

// Nodes and Tags count direct children: Plant has two nodes and no tag of its own, though seven
// tags lie below it. The last line sums the whole tree: five nodes, and 5 + 2 + 2 = 9 tags.
TEST_F(Kelbo2, TreeShowsEveryNodeAndTagWithCountsAndTotals) {
    // Names are padded by the columns they take on screen, not by bytes. The \xC3\xBC in one node
    // name is one column, while the three wide characters of the node under Utilities take two
    // each: 2 + 6 + 11 blanks reach the same column as 2 + 7 + 10. The literal is split before the
    // C of the degree sign because C is a hex digit and would be read as part of the escape.
    ExpectOutput(OnFixture({"tree"}),
                 "Name               Kind  Nodes  Tags\n"
                 "-----------------  ----  -----  ----\n"
                 "Plant              node      2     0\n"
                 "  Reactor R1       node      0     5\n"
                 "    Temperature    tag\n"
                 "    Valve          tag\n"
                 "    Phase          tag\n"
                 "    Count          tag\n"
                 "    Pressure       tag\n"
                 "  K\xC3\xBChlung          node      0     2\n"
                 "    Temperatur \xC2\xB0" "C  tag\n"
                 "    Leer           tag\n"
                 "Utilities          node      1     0\n"
                 "  \xE5\x8F\x8D\xE5\xBF\x9C\xE5\x99\xA8           node      0     2\n"
                 "    Level          tag\n"
                 "    Note           tag\n"
                 "5 nodes, 9 tags\n");
}

// CSV differs from the table in more than its separators: full paths replace the indentation,
// there is no totals line, and a tag's two counts are empty fields.
TEST_F(Kelbo2, TreeInCsvGivesFullPathsAndDepthAndNodeNarrowIt) {
    ExpectOutput(OnFixture({"tree", "--csv", "Plant/Reactor R1"}),
                 "Path,Kind,Nodes,Tags\r\n"
                 "Plant/Reactor R1,node,0,5\r\n"
                 "Plant/Reactor R1/Temperature,tag,,\r\n"
                 "Plant/Reactor R1/Valve,tag,,\r\n"
                 "Plant/Reactor R1/Phase,tag,,\r\n"
                 "Plant/Reactor R1/Count,tag,,\r\n"
                 "Plant/Reactor R1/Pressure,tag,,\r\n");
    // The totals count what the depth leaves out.
    ExpectOutput(OnFixture({"tree", "--depth", "1"}),
                 "Name       Kind  Nodes  Tags\n"
                 "---------  ----  -----  ----\n"
                 "Plant      node      2     0\n"
                 "Utilities  node      1     0\n"
                 "5 nodes, 9 tags\n");
    // The depth counts from the node that was asked for, which is level 1 itself. Depth 2 on
    // Utilities therefore shows its child but not that child's two tags. Options are accepted both
    // before and after the command.
    ExpectOutput(OnFixture({"--csv", "tree", "--depth", "2", "Utilities"}),
                 "Path,Kind,Nodes,Tags\r\n"
                 "Utilities,node,1,0\r\n"
                 "Utilities/\xE5\x8F\x8D\xE5\xBF\x9C\xE5\x99\xA8,node,0,2\r\n");
}

// The last tag's text holds a comma, quotes and a newline, the characters that could break either
// format. The tag without data must still get a row, with type null, an empty value and a dash for
// the time.
TEST_F(Kelbo2, CurrentShowsTypeValueAndUpdateTimeAndEscapesOrQuotesText) {
    const Args tags = {"Plant/Reactor R1/Temperature", "Plant/Reactor R1/Phase", "Plant/Reactor R1/Count",
                       "Plant/K\xC3\xBChlung/Leer", "Utilities/\xE5\x8F\x8D\xE5\xBF\x9C\xE5\x99\xA8/Note"};
    Args args = {"current"};
    args.insert(args.end(), tags.begin(), tags.end());
    // In the table a newline is shown as backslash and n, so that a value stays on one line. The
    // two characters count toward the width: the escaped text is 24 columns long, and it sets the
    // width of the Value column.
    ExpectOutput(OnFixture(args),
                 "Tag                           Type    Value                     Updated\n"
                 "----------------------------  ------  ------------------------  --------------------\n"
                 "Plant/Reactor R1/Temperature  float   80                        2026-11-30T00:11:00Z\n"
                 "Plant/Reactor R1/Phase        string  hold                      2026-11-30T00:05:00Z\n"
                 "Plant/Reactor R1/Count        float   7                         2026-11-30T00:03:20Z\n"
                 "Plant/K\xC3\xBChlung/Leer            null                              -\n"
                 "Utilities/\xE5\x8F\x8D\xE5\xBF\x9C\xE5\x99\xA8/Note         string  "
                 "line 1, \"quoted\"\\nline 2  2026-11-30T00:00:00Z\n");
    // The same call with the option put after the tags. Here the value keeps its real newline and
    // is quoted instead, with its inner quotes doubled.
    args.push_back("--csv");
    ExpectOutput(OnFixture(args),
                 "Tag,Type,Value,Updated\r\n"
                 "Plant/Reactor R1/Temperature,float,80,2026-11-30T00:11:00Z\r\n"
                 "Plant/Reactor R1/Phase,string,hold,2026-11-30T00:05:00Z\r\n"
                 "Plant/Reactor R1/Count,float,7,2026-11-30T00:03:20Z\r\n"
                 "Plant/K\xC3\xBChlung/Leer,null,,-\r\n"
                 "Utilities/\xE5\x8F\x8D\xE5\xBF\x9C\xE5\x99\xA8/Note,string,"
                 "\"line 1, \"\"quoted\"\"\nline 2\",2026-11-30T00:00:00Z\r\n");
}

// Eight observations two minutes apart run from 23:59 to 00:13, seven steps after the start. The
// first lies before any value of these tags, so its row is just the time with no padding after it;
// the last shows that a value holds on after its latest update at 00:11.
TEST_F(Kelbo2, HistoryShowsOneRowPerObservationAndOneColumnPerTag) {
    ExpectOutput(OnFixture({"history", "--start", "2026-11-29T23:59:00Z", "--interval", "2m", "--count", "8",
                            "Plant/Reactor R1/Temperature", "Plant/Reactor R1/Valve", "Plant/Reactor R1/Phase"}),
                 "Time                  Plant/Reactor R1/Temperature  Plant/Reactor R1/Valve  Plant/Reactor R1/Phase\n"
                 "--------------------  ----------------------------  ----------------------  ----------------------\n"
                 "2026-11-29T23:59:00Z\n"
                 "2026-11-30T00:01:00Z                            20                       0  heat\n"
                 "2026-11-30T00:03:00Z                            32                       1  heat\n"
                 "2026-11-30T00:05:00Z                            44                       1  hold\n"
                 "2026-11-30T00:07:00Z                            56                       1  hold\n"
                 "2026-11-30T00:09:00Z                            68                       0  hold\n"
                 "2026-11-30T00:11:00Z                            80                       0  hold\n"
                 "2026-11-30T00:13:00Z                            80                       0  hold\n");
    // Without --count and --interval there is a single observation, at the start time. It falls
    // between two rows of the table above, and 50 is half way between 44 at 00:05 and 56 at 00:07.
    ExpectOutput(OnFixture({"--csv", "history", "--start", "2026-11-30T00:06:00Z", "Plant/Reactor R1/Temperature"}),
                 "Time,Plant/Reactor R1/Temperature\r\n"
                 "2026-11-30T00:06:00Z,50\r\n");
}

// --end gives the series as --count does: the last point is the last step
// at or before it; with --count alone it spaces the points evenly.  The
// spellings of batches, --from and --to, mean --start and --end.
TEST_F(Kelbo2, HistoryEndsAtEndAndTakesTheWordsOfBatches) {
    const std::string eight =
        "Time,Plant/Reactor R1/Temperature\r\n"
        "2026-11-29T23:59:00Z,\r\n"
        "2026-11-30T00:01:00Z,20\r\n"
        "2026-11-30T00:03:00Z,32\r\n"
        "2026-11-30T00:05:00Z,44\r\n"
        "2026-11-30T00:07:00Z,56\r\n"
        "2026-11-30T00:09:00Z,68\r\n"
        "2026-11-30T00:11:00Z,80\r\n"
        "2026-11-30T00:13:00Z,80\r\n";
    const std::string tag = "Plant/Reactor R1/Temperature";
    for (const Args& series : std::vector<Args>{
             {"--start", "2026-11-29T23:59:00Z", "--interval", "2m", "--count", "8"},
             {"--start", "2026-11-29T23:59:00Z", "--end", "2026-11-30T00:13:00Z", "--interval", "2min"},
             {"--from", "2026-11-30 00:59:00.000+01:00", "--to", "2026-11-30T00:14:59Z", "--interval", "120"},
             {"--start", "2026-11-29T23:59:00Z", "--end", "2026-11-30T00:13:00Z", "--count", "8"},
             {"--start", "2026-11-29T23:59Z", "--end", "2026-11-30T00:13Z", "--interval", "2m", "--count", "8"}}) {
        Args args = {"--csv", "history"};
        args.insert(args.end(), series.begin(), series.end());
        args.push_back(tag);
        ExpectOutput(OnFixture(args), eight);
    }
#if !defined(_WIN32)
    ExpectOutput(OnFixture({"--csv", "--tz", "Europe/Zurich", "history", "--start", "2026-11-30T00:06:00Z", tag}),
                 "Time," + tag + "\r\n2026-11-30T01:06:00+01:00,50\r\n");
#endif
    // --start and --end are batches' words too.
    ExpectOutput(OnFixture({"batches", "--csv", "Plant/Reactor R1", "--start", "2026-11-30T00:10:50Z", "--end",
                            "2026-11-30T00:13:30Z"}),
                 "Batch,Begin,End\r\n"
                 "B-100,2026-11-30T00:06:40Z,2026-11-30T00:11:40Z\r\n"
                 "B-200,2026-11-30T00:13:20Z,-\r\n");
    // A hint of now is what the batch read without one takes.
    ExpectOutput(OnFixture({"--csv", "batch", "B-100", "--hint", "now", tag}),
                 "Tag,Type,Value\r\nPlant/Reactor R1/Temperature,float,12.5\r\n");
}

TEST_F(Kelbo2, SeriesThatDoNotAddUpAreRefusedWithTheReason) {
    const struct {
        Args args;
        std::string message;
    } cases[] = {
        {{"--start", "2026-11-30T00:10:00Z", "--end", "2026-11-30T00:00:00Z", "--interval", "1m"},
         "kelbo2: --end lies before --start\n"},
        {{"--start", "2026-11-30T00:00:00Z", "--end", "2026-11-30T00:10:00Z", "--interval", "1m", "--count", "10"},
         "kelbo2: --count 10 disagrees with --start, --end and --interval, which make 11 points\n"},
        {{"--start", "2026-11-30T00:00:00Z", "--end", "2026-11-30T00:10:00Z"},
         "kelbo2: --end needs --interval or --count to space the points\n"},
        {{"--start", "2026-11-30T00:00:00Z", "--end", "2026-11-30T00:10:01Z", "--count", "7"},
         "kelbo2: --count 7 points from --start to --end are not whole seconds apart\n"},
        {{"--start", "2026-11-30T00:00:00Z", "--end", "2026-11-30T00:10:00Z", "--interval", "0"},
         "kelbo2: an --interval of 0 never reaches an --end after --start\n"},
        {{"--start", "2026-11-30T00:00:00Z", "--end", "2026-12-30T00:00:00Z", "--interval", "1s"},
         "kelbo2: --start to --end every 1 s makes 2592001 points, more than the 1000000 that kelbo2 reads at once\n"},
        {{"--start", "2026-11-30T00:00:00Z", "--interval", "1M", "--count", "2"},
         "kelbo2: --interval: '1M' counts months or years, which have no fixed length: give days (d) or weeks (w)\n"},
        {{"--start", "2026-11-30 10:00"},
         "kelbo2: --start: '2026-11-30 10:00' has no zone: add Z for UTC or an offset, as in 2026-11-30 10:00Z or "
         "2026-11-30 10:00+01:00 (kelbo2 does not guess a zone)\n"},
        {{"--from", "2026-11-30T00:00Z", "--start", "2026-11-30T00:00Z"},
         "kelbo2: --start is given twice\n"},
        {{"--start", "2038-01-19T03:14:07Z", "--end", "2038-01-19T04:00:00Z", "--interval", "1h"},
         "kelbo2: --end: 2038-01-19T04:00:00Z lies outside the interface's 32-bit seconds, 1970-01-01T00:00:00Z to "
         "2038-01-19T03:14:07Z\n"},
    };
    for (const auto& c : cases) {
        Args args = {"--plugin", "/no/such/plugin.so", "--database", "x", "history"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("A/B");
        const ProgramRun run = Run(args);
        EXPECT_EQ(run.exitCode, 64) << c.message;
        EXPECT_EQ(run.err, c.message + "Try 'kelbo2 history --help'.\n");
    }
}

// One name may stand for several runs, as B-100 does here, and a batch that has not ended shows a
// dash as its end.
TEST_F(Kelbo2, BatchesListsNameBeginAndEndWithinTheRange) {
    ExpectOutput(OnFixture({"batches", "Plant/Reactor R1"}),
                 "Batch  Begin                 End\n"
                 "-----  --------------------  --------------------\n"
                 "B-100  2026-11-29T23:59:30Z  2026-11-30T00:05:30Z\n"
                 "B-100  2026-11-30T00:06:40Z  2026-11-30T00:11:40Z\n"
                 "B-200  2026-11-30T00:13:20Z  -\n");
    // Overlap with the range is enough. The first run ended at 00:05:30 and is left out; the
    // second began before the range but ended inside it at 00:11:40; the third began ten seconds
    // before the range closes and has no end.
    ExpectOutput(OnFixture({"batches", "--csv", "Plant/Reactor R1", "--from", "2026-11-30T00:10:50Z", "--to",
                            "2026-11-30T00:13:30Z"}),
                 "Batch,Begin,End\r\n"
                 "B-100,2026-11-30T00:06:40Z,2026-11-30T00:11:40Z\r\n"
                 "B-200,2026-11-30T00:13:20Z,-\r\n");
    // The literal is split before the 1, which as a hex digit would otherwise be read as part of
    // the \x84 escape.
    ExpectOutput(OnFixture({"batches", "--csv", "Plant/K\xC3\xBChlung"}),
                 "Batch,Begin,End\r\nCharge-\xC3\x84" "1,2026-11-30T00:01:40Z,2026-11-30T00:03:20Z\r\n");
    // A node that has no batches itself gives the header alone and still succeeds; the batches of
    // the nodes below it are not gathered.
    ExpectOutput(OnFixture({"batches", "--csv", "Plant"}), "Batch,Begin,End\r\n");
}

// B-100 ran twice, so the name alone does not settle which record is meant. The hint 00:01:40 lies
// within the first run, 23:59:30 to 00:05:30, whose temperature is 11.5; the later run has 12.5. A
// tag with no value in the record keeps its row, with type null.
TEST_F(Kelbo2, BatchReadsTheRecordOfTheBatchTheHintSelects) {
    ExpectOutput(OnFixture({"batch", "B-100", "--hint", "2026-11-30T00:01:40Z", "Plant/Reactor R1/Temperature",
                            "Plant/Reactor R1/Phase", "Plant/Reactor R1/Valve"}),
                 "Tag                           Type    Value\n"
                 "----------------------------  ------  -----\n"
                 "Plant/Reactor R1/Temperature  float   11.5\n"
                 "Plant/Reactor R1/Phase        string  ok-1\n"
                 "Plant/Reactor R1/Valve        null\n");
    // Without a hint it is now, long after both runs: the later one.
    ExpectOutput(OnFixture({"--csv", "batch", "B-100", "Plant/Reactor R1/Temperature"}),
                 "Tag,Type,Value\r\nPlant/Reactor R1/Temperature,float,12.5\r\n");
}

// Index starts again at 0 for each tag, and the rows follow the order in which the tags were
// given. The tag without data is simply absent here, unlike in batch and current, where it gets a
// null row.
TEST_F(Kelbo2, DiscreteShowsOneRowPerValueAndNoneForATagWithoutData) {
    ExpectOutput(OnFixture({"discrete", "B-100", "--hint", "2026-11-30T00:00:00Z", "Plant/Reactor R1/Temperature",
                            "Plant/K\xC3\xBChlung/Leer", "Plant/Reactor R1/Phase"}),
                 "Tag                           Index  Type    Value\n"
                 "----------------------------  -----  ------  -----\n"
                 "Plant/Reactor R1/Temperature      0  float   10\n"
                 "Plant/Reactor R1/Temperature      1  float   20\n"
                 "Plant/Reactor R1/Phase            0  string  heat\n"
                 "Plant/Reactor R1/Phase            1  string  hold\n");
    // B-200 ran once, so no hint is needed to tell runs apart.
    ExpectOutput(OnFixture({"--csv", "discrete", "B-200", "Plant/Reactor R1/Pressure"}),
                 "Tag,Index,Type,Value\r\nPlant/Reactor R1/Pressure,0,float,3.5\r\n");
}

TEST_F(Kelbo2, IdentityNeedsNoConnection) {
    // Goes through Run, not OnFixture, so that no database is named at all.
    const ProgramRun run = Run({"identity"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The date and time vary between builds, so only their shape is checked. The day may be padded
    // with a blank instead of a zero, as in "Mar  5 2026".
    EXPECT_TRUE(std::regex_match(run.out, std::regex("Orvid Access Kelbo \\([A-Z][a-z]{2} [ 0-9]\\d \\d{4} "
                                                     "\\d\\d:\\d\\d:\\d\\d\\)\n")))
        << run.out;
    const auto csv = ParseCsv(Run({"--csv", "identity"}).out);
    // Stops the test here when the record count is wrong, because the lines below index both
    // records.
    ASSERT_EQ(csv.size(), 2u);
    EXPECT_EQ(csv[0], (std::vector<std::string>{"Identity"}));
    // The CSV field carries no line end, while the plain output is the same text plus a newline.
    EXPECT_EQ(csv[1].front() + "\n", run.out);
}

TEST_F(Kelbo2, HelpIsShownForTheProgramAndEveryCommandWithoutLoadingThePlugin) {
    for (const Args& args : std::vector<Args>{{"--help"}, {"-h"}, {"help"}}) {
        const ProgramRun run = Run(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out.rfind("Usage: kelbo2 [OPTIONS] COMMAND", 0), 0u) << run.out;
        for (const char* command : {"tree", "current", "history", "batches", "batch", "discrete", "identity"})
            EXPECT_TRUE(std::regex_search(run.out, std::regex(std::string("\n  kelbo2 ") + command + "[ \n]")))
                << command;
    }
    for (const char* command : {"tree", "current", "history", "batches", "batch", "discrete", "identity"}) {
        for (const Args& args : std::vector<Args>{{command, "--help"}, {"help", command},
                                                  {"--plugin", "/no/such/plugin.so", command, "-h"}}) {
            const ProgramRun run = Run(args);
            EXPECT_EQ(run.exitCode, 0) << command << ": " << run.err;
            EXPECT_EQ(run.out.rfind(std::string("Usage: kelbo2 [OPTIONS] ") + command, 0), 0u) << run.out;
        }
    }
}

TEST_F(Kelbo2, PathsThatNameNothingAreReportedWithExitCode2) {
    struct Case {
        Args args;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {{"current", "Plant/Reactor R1/Nope", "Plant/Reactor R1/Phase", "Plant/Nope/Phase"},
         {"'Plant/Reactor R1/Nope' names no tag: no tag 'Nope' in 'Plant/Reactor R1'",
          "'Plant/Nope/Phase' names no tag: no node 'Nope' in 'Plant'"}},
        {{"current", "Plant"}, {"'Plant' names no tag"}},
        {{"tree", "Plant/Reactor R1/Temperature"}, {"no node 'Temperature' in 'Plant/Reactor R1'"}},
        {{"batches", "Nowhere"}, {"'Nowhere' names no node: no node 'Nowhere' at the top level"}},
        {{"history", "--start", "2026-11-30T00:00:00Z", "Plant/Reactor R2/Valve"}, {"no node 'Reactor R2' in 'Plant'"}},
        {{"batch", "B-100", "Plant/Reactor R1/nope"}, {"no tag 'nope'"}},
        {{"discrete", "B-100", "Plant/Reactor R1/nope"}, {"no tag 'nope'"}},
    };
    for (const Case& c : cases) {
        const ProgramRun run = OnFixture(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.args.front() << ": " << run.err;
        EXPECT_EQ(run.out, "");
        for (const std::string& message : c.messages) EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
}

// A failed call is reported with the reason the access library module wrote
// to its log: to a log of kelbo2's own, removed afterwards, when the user
// named none.
TEST_F(Kelbo2, FailedCallsNameTheFunctionTheStatusAndTheModulesReason) {
    struct Case {
        Args args;
        std::string message;
    };
    const std::string missing = s_pDirectory->File("missing.db");
    const std::string logged = "kelbo2: the access library logged: Error ";
    const std::vector<Case> cases = {
        {{"--database", missing, "tree"},
         "kelbo2: kelbo2_connectionOpen failed: KELBO2_STATUS_ERROR\n" + logged +
             "SqliteConnection::Open: The connection cannot be opened: The historian file '" + missing +
             "' does not exist.\n"},
        {{"--config", "Database=" + FixturePath() + ";Colour=blue", "tree"},
         "kelbo2: kelbo2_connectionOpen failed: KELBO2_STATUS_ERROR\n" + logged +
             "SqliteConnection::Open: The connection cannot be opened: Unknown configuration key 'Colour'"},
        {{"--database", FixturePath(), "batch", "B-999", "--hint", "2026-11-30T00:00:00Z", "Plant/Reactor R1/Phase"},
         "kelbo2: kelbo2_connectionReadBatchDataEx failed: KELBO2_STATUS_ERROR\n" + logged +
             "SqliteConnection::ReadBatchData: The call failed: There is no batch named 'B-999'.\n"},
        {{"--database", FixturePath(), "discrete", "B-999", "Plant/Reactor R1/Phase"},
         "kelbo2: kelbo2_connectionReadDiscreteData failed: KELBO2_STATUS_ERROR\n" + logged +
             "SqliteConnection::ReadDiscreteData: The call failed: There is no batch named 'B-999'.\n"},
    };
    const endtoend::TempDirectory temporary;
    for (const Case& c : cases) {
        const ProgramRun run = RunProgram(KELBO2_PROGRAM, c.args, s_pDirectory->Path(), {"TMPDIR=" + temporary.Path()});
        EXPECT_EQ(run.exitCode, 1) << c.message;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
        EXPECT_TRUE(std::filesystem::is_empty(temporary.Path())) << "kelbo2 left its log behind";
    }
    const ProgramRun noPlugin = Run({"--plugin", s_pDirectory->File("none.so"), "identity"});
    EXPECT_EQ(noPlugin.exitCode, 1);
    EXPECT_EQ(noPlugin.err.rfind("kelbo2: cannot load plug-in " + s_pDirectory->File("none.so"), 0), 0u)
        << noPlugin.err;
    EXPECT_NE(noPlugin.err.find("kelbo2: there is no plug-in file " + s_pDirectory->File("none.so") + "\n"),
              std::string::npos)
        << noPlugin.err;
#if defined(_WIN32)
    // A file that is there but no DLL: the system's own words for why, as it
    // gives them to any program that tries, not its error number.
    const std::string notADll = s_pDirectory->File("not-a-plugin.dll");
    testplatform::WriteWholeFile(notADll, "not a DLL\n", 0644);
    ASSERT_EQ(LoadLibraryW(testplatform::Widen(notADll).c_str()), nullptr);
    const std::string reason = SystemMessage(GetLastError());
    const ProgramRun badPlugin = Run({"--plugin", notADll, "identity"});
    EXPECT_EQ(badPlugin.exitCode, 1);
    EXPECT_EQ(badPlugin.err.rfind("kelbo2: cannot load plug-in " + notADll + ": " + reason + "\n", 0), 0u)
        << badPlugin.err;
#endif
}

// With a log the user named, kelbo2 shows only what the failed call added to
// it, and the file keeps every line.
TEST_F(Kelbo2, AFailureShowsOnlyTheNewLinesOfTheUsersLog) {
    const std::string log = s_pDirectory->File("user.log");
    std::ofstream(log) << "2026-11-30T00:00:00.000Z Error Earlier: an old failure\n";
    const ProgramRun run = Run({"--config", "Database=" + FixturePath() + "; log = " + log, "batch", "B-999",
                                "--hint", "2026-11-30T00:00:00Z", "Plant/Reactor R1/Phase"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "kelbo2: kelbo2_connectionReadBatchDataEx failed: KELBO2_STATUS_ERROR\n"
              "kelbo2: the access library logged: Error SqliteConnection::ReadBatchData: The call failed: "
              "There is no batch named 'B-999'.\n");
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("There is no batch named 'B-999'."), std::string::npos);
}

// A plug-in folder without its module, and one without the runtime library,
// as a host may be given them: kelbo2 names what is missing, and check lists
// every file and exits with 1.
TEST_F(Kelbo2, MissingFilesBesideThePluginAreNamed) {
    // The folder with the built plug-in comes from the environment, so the test needs this
    // variable set by whatever starts it. The null check must stay ahead of the path built from
    // it.
    const char* built = std::getenv("KELBO_PLUGIN_DIR");
    ASSERT_NE(built, nullptr);
    const std::filesystem::path folder = std::filesystem::path(s_pDirectory->Path()) / "bare-plugin";
    std::filesystem::create_directories(folder);
    // Copies the plug-in and the runtime library but not the access library module, so the plug-in
    // itself loads and the failure comes when the connection opens.
    for (const std::string& name : {Library("OrvidAccess.Kelbo"), Library("OrvidAccess.Runtime")}) {
        std::filesystem::copy_file(std::filesystem::path(built) / name, folder / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    const std::string plugin = (folder / Library("OrvidAccess.Kelbo")).string();
    const ProgramRun tree = Run({"--plugin", plugin, "--database", FixturePath(), "tree"});
    EXPECT_EQ(tree.exitCode, 1);
    // The whole text is compared, so the missing module has to be named along with the one folder
    // that is searched. The module keeps its .dll name on every platform, unlike the files named
    // through Library.
    EXPECT_EQ(tree.err,
              "kelbo2: kelbo2_connectionOpen failed: KELBO2_STATUS_ERROR\n"
              "kelbo2: OrvidAccess.Adapter.dll, the access library module, is missing: the plug-in looks for it in " +
                  folder.string() + " only\n");

    // The same folder seen by check, which goes on past the first problem and reports each item in
    // its own row.
    const ProgramRun check = Run({"--plugin", plugin, "--database", FixturePath(), "--csv", "check"});
    EXPECT_EQ(check.exitCode, 1) << check.out;
    const auto records = ParseCsv(check.out);
    // A header and eight rows, in a fixed order that the indexes below rely on: the folder, four
    // files, the module, the identity and the configuration.
    ASSERT_EQ(records.size(), 9u) << check.out;
    EXPECT_EQ(records[1], (std::vector<std::string>{"folder", "ok", folder.string()}));
    EXPECT_EQ(records[2][1], "present");
    EXPECT_EQ(records[3][1], "present");
    EXPECT_EQ(records[4], (std::vector<std::string>{"OrvidAccess.Adapter.dll", "missing", "the access library module"}));
    EXPECT_EQ(records[5], (std::vector<std::string>{"OrvidAccess.Config.exe", "missing", "the configuration tool"}));
    // With its file absent the module cannot be examined, so its own row says missing too, and the
    // configuration that depends on it fails.
    EXPECT_EQ(records[6][1], "missing");
    EXPECT_EQ(records[8][0], "configuration");
    EXPECT_EQ(records[8][1], "failed");
}

// A vendor's module may know no Log key: when the open with kelbo2's own log
// fails and leaves that log empty, kelbo2 opens the configuration as given.
TEST_F(Kelbo2, AModuleThatRefusesALogKeyIsOpenedWithTheConfigurationAsGiven) {
    const char* built = std::getenv("KELBO_PLUGIN_DIR");
    ASSERT_NE(built, nullptr);
    // A folder of its own, because the module copied in below would complete the bare folder of
    // the test above if the two shared one.
    const std::filesystem::path folder = std::filesystem::path(s_pDirectory->Path()) / "vendor-plugin";
    std::filesystem::create_directories(folder);
    for (const std::string& name : {Library("OrvidAccess.Kelbo"), Library("OrvidAccess.Runtime")}) {
        std::filesystem::copy_file(std::filesystem::path(built) / name, folder / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The plug-in finds the module by its file name, so the strict module takes the usual name in
    // this folder.
    std::filesystem::copy_file(KELBO_STRICT_MODULE, folder / "OrvidAccess.Adapter.dll",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string plugin = (folder / Library("OrvidAccess.Kelbo")).string();
    const std::string moduleName = "OrvidAccess.Adapter, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null";

    // The configuration has no Log key, so the first open, with kelbo2's own log added, is refused
    // and a second one uses "Site=1" alone.
    const ProgramRun tree = Run({"--plugin", plugin, "--config", "Site=1", "--csv", "tree"});
    EXPECT_EQ(tree.exitCode, 0) << tree.err;
    // The refused first attempt must leave no trace: the user sees a plain success.
    EXPECT_EQ(tree.err, "");
    EXPECT_NE(tree.out.find(moduleName), std::string::npos) << tree.out;
    // A Log key the user gives is theirs: the module's refusal stands.
    const ProgramRun refused = Run({"--plugin", plugin, "--config", "Site=1;Log=x.log", "tree"});
    EXPECT_EQ(refused.exitCode, 1);
}

TEST_F(Kelbo2, CheckReportsACompleteFolderAndTheTreeItOpens) {
    const ProgramRun run = OnFixture({"--csv", "check"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto records = ParseCsv(run.out);
    ASSERT_EQ(records.size(), 9u) << run.out;
    EXPECT_EQ(records[0], (std::vector<std::string>{"Check", "State", "Details"}));
    // Rows 2 to 5 are the four files, the same rows that the test of the bare folder finds partly
    // missing.
    for (std::size_t i = 2; i <= 5; ++i) EXPECT_EQ(records[i][1], "present") << records[i][0];
    EXPECT_EQ(records[6], (std::vector<std::string>{
                              "module", "ok",
                              "OrvidAccess.Adapter, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null, "
                              "boundary version 1"}));
    EXPECT_EQ(records[7][0], "identity");
    EXPECT_EQ(records[7][2].rfind("Orvid Access Kelbo (", 0), 0u);
    // Check opens the configuration and counts what is in it; the numbers have to agree with the
    // totals line of the tree command.
    EXPECT_EQ(records[8], (std::vector<std::string>{"configuration", "ok", "opens: 5 nodes, 9 tags"}));
    // Without a configuration only the folder is checked.
    const ProgramRun folderOnly = Run({"check"});
    EXPECT_EQ(folderOnly.exitCode, 0) << folderOnly.out;
    // Skipped is not failed, so the exit code stays 0. The twelve blanks come from the table
    // layout: the first column is as wide as OrvidAccess.Adapter.dll, 23 characters, with two
    // blanks after it.
    EXPECT_NE(folderOnly.out.find("configuration            skipped"), std::string::npos) << folderOnly.out;
}

// A configuration that libpq or the module's parser refuses: check shows
// the reason, and no piece of the password, which is "Sk<N>Head" and
// "Sk<N>Tail" in these texts.  The mask holds for kelbo2 as for any host,
// since it works on the module's messages before they leave the module.
TEST_F(Kelbo2, CheckShowsWhyAConfigurationFailsWithoutItsPassword) {
    const struct {
        const char* connection;
        const char* reason;  // with the server backend
    } cases[] = {
        {"postgresql://kelbo:{S}%zz@127.0.0.1:1/db", "invalid percent-encoded token"},
        {"postgresql://kelbo@127.0.0.1:1/db?password={S}%zz", "invalid percent-encoded token"},
        {"{host=127.0.0.1 port=1 password=ab;cd{S}", "has a '{' without its closing '}'"},
        {"{host=127.0.0.1 port=1 password=ab}cd{S}}", "has text after its closing '}'"},
        {"{host=127.0.0.1 port=1 password={S}&{T}", "has a '{' without its closing '}'"},
        {"{host=127.0.0.1 port=1 password={S} {T}}", "missing \"=\" after"},
    };
    int number = 0;
    for (const auto& c : cases) {
        const std::string head = "Sk" + std::to_string(++number) + "Head";
        const std::string tail = "Sk" + std::to_string(number) + "Tail";
        std::string connection = c.connection;
        for (const auto& [name, value] : {std::pair{"{S}", head}, std::pair{"{T}", tail}}) {
            for (std::size_t at; (at = connection.find(name)) != std::string::npos;) connection.replace(at, 3, value);
        }
        SCOPED_TRACE(connection);
        const ProgramRun run = Run({"check", "--config", "Backend=PostgreSQL;Connection=" + connection});
        const std::string shown = run.out + run.err;
        EXPECT_EQ(run.exitCode, 1) << shown;
        EXPECT_EQ(shown.find(head), std::string::npos) << shown;
        EXPECT_EQ(shown.find(tail), std::string::npos) << shown;
        EXPECT_NE(shown.find(KELBO_TEST_WITH_POSTGRESQL ? c.reason : "This build has no PostgreSQL backend."),
                  std::string::npos)
            << shown;
    }
}

// The messages say what is wrong in terms the user can act on.
TEST_F(Kelbo2, UsageMessagesNameTheLimitOrTheKindOfMistake) {
    const struct {
        Args args;
        std::string message;
    } cases[] = {
        {{"--database", s_pDirectory->Path(), "tree"},
         "kelbo2: --database: '" + s_pDirectory->Path() + "' is a folder, not a historian file\n"},
        {{"--database", "x", "history", "--start", "2026-11-30T00:00:00Z", "--interval", "3000000000", "A/B"},
         "kelbo2: --interval: '3000000000' is longer than the limit of 2147483647 seconds (about 68 years)\n"},
        {{"--database", "x", "history", "--start", "2026-11-30T00:00:00Z", "--interval", "24856d", "A/B"},
         "kelbo2: --interval: '24856d' is longer than the limit of 2147483647 seconds (about 68 years)\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, 64) << run.err;
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    }
}

// A name typed in decomposed form (u + U+0308) is not the composed name of
// the tree; the message shows both as code points.
TEST_F(Kelbo2, ANameInAnotherUnicodeFormIsToldApartByItsCodePoints) {
    // The argument spells the letter as u followed by the bytes CC 88, which are U+0308. It prints
    // like the name in the tree but has eight code points instead of seven, so the lookup finds no
    // match.
    const ProgramRun run = OnFixture({"current", "Plant/Ku\xCC\x88hlung/Leer"});
    EXPECT_EQ(run.exitCode, 2);
    // The full text is compared because printing the names alone would show the user two that look
    // identical; the lists of code points make the difference visible.
    EXPECT_EQ(run.err,
              "kelbo2: 'Plant/Ku\xCC\x88hlung/Leer' names no tag: no node 'Ku\xCC\x88hlung' in 'Plant'; "
              "'K\xC3\xBChlung' there looks the same but is written with other code points (U+004B U+00FC U+0068 "
              "U+006C U+0075 U+006E U+0067) than the name given (U+004B U+0075 U+0308 U+0068 U+006C U+0075 U+006E "
              "U+0067), as in another Unicode normalization form; names match code point by code point (a '/' "
              "inside a name is written \\/)\n");
}

TEST_F(Kelbo2, UsageErrorsExitWith64BeforeAnythingIsRead) {
    const std::vector<Args> cases = {
        {},
        {"frobnicate"},
        {"tree"},  // no configuration
        {"--config", "x", "--database", "y", "tree"},
        {"--database", "x", "current"},
        {"--database", "x", "history", "Plant/Reactor R1/Valve"},
        {"--database", "x", "history", "--start", "2026-11-30T00:00:00Z", "--count", "3", "A/B"},
        {"--database", "x", "history", "--start", "1969-12-31T00:00:00Z", "A/B"},
        {"--database", "x", "history", "--start", "2038-01-20T00:00:00Z", "A/B"},
        {"--database", "x", "history", "--start", "2026-11-30T00:00:00Z", "--count", "0", "A/B"},
        {"--database", "x", "batches", "A", "--from", "2026-12-01T00:00:00Z", "--to", "2026-11-30T00:00:00Z"},
        {"--database", "x", "batch", "B-100"},
        {"--database", "x", "discrete", "B-100", "--hint", "yesterday", "A/B"},
        {"--database", "x", "tree", "--depth", "0"},
        {"--database", "x", "tree", "--bogus"},
        {"--database", "x", "identity", "extra"},
    };
    for (const Args& args : cases) {
        // A plug-in that cannot load shows that none of these gets that far.
        Args withPlugin = {"--plugin", "/no/such/plugin.so"};
        withPlugin.insert(withPlugin.end(), args.begin(), args.end());
        const ProgramRun run = Run(withPlugin);
        EXPECT_EQ(run.exitCode, 64) << (args.empty() ? "" : args.back()) << ": " << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("Try 'kelbo2 "), std::string::npos) << run.err;
    }
}

// The generated plant's content is the generator's matter; what holds for
// any plant is that every tag the tree lists can be read and every batch a
// node lists can be read back by name.
TEST_F(Kelbo2, EveryTagAndBatchOfAGeneratedPlantReads) {
    const ProgramRun tree = OnPlant({"--csv", "tree"});
    ASSERT_EQ(tree.exitCode, 0) << tree.err;
    const auto rows = ParseCsv(tree.out);
    // There must be a row besides the header, or the loop below would check nothing.
    ASSERT_GT(rows.size(), 1u);
    std::vector<std::string> tags, nodes;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 4u);
        (rows[i][1] == "tag" ? tags : nodes).push_back(rows[i][0]);
    }
    // The first tag is used for all the batch reads below, so the list must not be empty.
    ASSERT_FALSE(tags.empty());
    // The table's totals line is made separately from the CSV rows, so comparing the two catches a
    // row that is left out or counted twice.
    const ProgramRun totals = OnPlant({"tree"});
    EXPECT_NE(totals.out.find("\n" + std::to_string(nodes.size()) + " nodes, " + std::to_string(tags.size()) +
                              " tags\n"),
              std::string::npos)
        << totals.out;

    // The CSV paths are escaped where a name holds a slash, so they read back.
    Args current = {"current", "--csv"};
    current.insert(current.end(), tags.begin(), tags.end());
    const ProgramRun values = OnPlant(current);
    ASSERT_EQ(values.exitCode, 0) << values.err;
    EXPECT_EQ(ParseCsv(values.out).size(), tags.size() + 1);  // a header and one row per tag
    // One tag serves for the batches of every node. It need not belong to the node, since the
    // reads below are checked for success and not for a value.
    const std::string& tag = tags.front();

    std::size_t batchesRead = 0;
    for (const std::string& node : nodes) {
        const ProgramRun batches = OnPlant({"--csv", "batches", node});
        ASSERT_EQ(batches.exitCode, 0) << node << ": " << batches.err;
        const auto list = ParseCsv(batches.out);
        // Nothing but the header means that the node has no batches, which is normal for many
        // nodes, so it is passed over.
        if (list.size() < 2) continue;
        const std::string& name = list[1][0];
        const std::string& begin = list[1][1];
        // Names may repeat, so the batch's own begin goes along as the hint. The text from the CSV
        // is passed back unchanged, which also shows that kelbo2 accepts the times it prints.
        const ProgramRun batch = OnPlant({"--csv", "batch", name, "--hint", begin, tag});
        EXPECT_EQ(batch.exitCode, 0) << name << ": " << batch.err;
        const ProgramRun discrete = OnPlant({"--csv", "discrete", name, "--hint", begin, tag});
        EXPECT_EQ(discrete.exitCode, 0) << name << ": " << discrete.err;
        const ProgramRun history =
            OnPlant({"--csv", "history", "--start", begin, "--interval", "10m", "--count", "6", tag});
        ASSERT_EQ(history.exitCode, 0) << history.err;
        // Six observations and the header; an observation without a value still has its row.
        EXPECT_EQ(ParseCsv(history.out).size(), 7u);
        ++batchesRead;
    }
    // Guards against a pass in which the loop skipped every node and read no batch.
    EXPECT_GT(batchesRead, 0u) << "the plant has no node with batches";
}

}  // namespace
}  // namespace clitest
