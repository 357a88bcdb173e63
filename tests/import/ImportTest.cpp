// kelbo-import run as an operator runs it, into a new historian file and
// into a database of a server whose zone is not UTC, and read back through
// kelbo2 and the plug-in: what the CSV holds is what a host reads; a bad line
// refuses the whole import and leaves the target as it was; readers see an
// import whole or not at all.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "access/IConnection.h"
#include "adapter/sqlite/SqliteConnection.h"
#include "runtime/Array.h"
#include "tests/postgres/TestBackends.h"
#include "tests/support/TestPlatform.h"
#ifdef KELBO_HAVE_POSTGRESQL
#include "adapter/postgres/PostgresConnection.h"
#include "adapter/postgres/PostgresSchemaSql.h"
#include "tests/postgres/PostgresTestServer.h"
#endif

namespace {

using pgtest::Backend;
namespace fs = std::filesystem;

class Scratch {
public:
    Scratch() {
        static std::atomic<int> counter{0};
        // A folder of its own: another test process may run beside this one.
        do {
            m_path = fs::temp_directory_path() /
                     ("kelbo-import-test-" + std::to_string(std::random_device()()) + "-" + std::to_string(counter++));
        } while (!fs::create_directory(m_path));
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    std::string Path(const std::string& name) const { return (m_path / name).string(); }
    std::string Write(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }

private:
    fs::path m_path;
};

// The target of one test: a new file, or a database of its own whose
// default zone is half an hour off whole hours and has daylight-saving time.
class Target {
public:
    Target(Backend backend, const Scratch& scratch) {
        if (backend == Backend::SQLite) {
            m_file = scratch.Path("plant.db");
            m_configuration = "Database=" + m_file;
            return;
        }
#ifdef KELBO_HAVE_POSTGRESQL
        m_hDatabase = std::make_unique<pgtest::TestDatabase>();
        pgtest::Execute(m_hDatabase->Primary(),
                        "ALTER DATABASE " + m_hDatabase->Name() + " SET timezone = 'America/St_Johns'");
        m_configuration = pgtest::TestDatabase::Configuration(m_hDatabase->Primary());
#endif
    }

    const std::string& Configuration() const { return m_configuration; }
    const std::string& File() const { return m_file; }
#ifdef KELBO_HAVE_POSTGRESQL
    const pgtest::TestDatabase& Database() const { return *m_hDatabase; }
#endif

    runtime::Ref<orvid::IConnection> Open() const {
#ifdef KELBO_HAVE_POSTGRESQL
        if (m_hDatabase) return historian::postgres::PostgresConnection::Open(runtime::String::FromUtf8(m_configuration));
#endif
        return historian::sqlite::SqliteConnection::Open(runtime::String::FromUtf8(m_configuration));
    }

private:
    std::string m_configuration;
    std::string m_file;
#ifdef KELBO_HAVE_POSTGRESQL
    std::unique_ptr<pgtest::TestDatabase> m_hDatabase;
#endif
};

testplatform::ProgramRun RunTool(const char* program, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), program);
    return testplatform::RunProgram(arguments, fs::temp_directory_path().string(), {}, std::chrono::seconds(120));
}

testplatform::ProgramRun Import(const Target& target, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--config", target.Configuration()});
    return RunTool(KELBO_IMPORT_PROGRAM, arguments);
}

// kelbo2's CSV output of one command.
std::string Read(const Target& target, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--config", target.Configuration(), "--csv"});
    const testplatform::ProgramRun run = RunTool(KELBO2_PROGRAM, arguments);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    return run.output;
}

const char kReactor[] = "Zürich/Reaktor 🌡";
const std::string kTemperature = std::string(kReactor) + "/Temperatur";
const std::string kPhase = std::string(kReactor) + "/Phase";
const std::string kCounter = std::string(kReactor) + "/Zähler";
const char kPressure[] = "Basel/Ölkessel/Druck";
const char kState[] = "Basel/Ölkessel/Zustand";

// Long, with a byte order mark and CRLF: the autumn turn of daylight-saving
// time in Zurich, 02:00 to 03:00 at +02:00 and again at +01:00.
const std::string kLong =
    "\xEF\xBB\xBFpath,time,value,type,step\r\n" + kTemperature + ",2026-10-25T02:00:00+02:00,20.5,,\r\n" + kTemperature +
    ",2026-10-25T02:30:00+02:00,21.5,,\r\n" + kTemperature + ",2026-10-25T02:00:00+01:00,22.5,,\r\n" + kTemperature +
    ",2026-10-25T02:30:00+01:00,23.5,,\r\n\"" + kPhase + "\",2026-10-25T02:30:00+02:00,\"Heizen, \"\"stark\"\"\",string,1\r\n" +
    kPhase + ",2026-10-25T02:30:00+01:00,\"Kühlen\r\nläuft\",,\r\n" + kCounter + ",2026-10-25T02:30:00+02:00,42,string,\r\n";
// Wide, with LF: the spring turn, 02:00 to 03:00 missing at +01:00/+02:00.
const std::string kWide = std::string("time,") + kPressure + "," + kState +
                          "\n2026-03-29T01:30:00+01:00,1.25,an\n2026-03-29T03:30:00+02:00,,aus\n"
                          "2026-03-29T04:00:00+02:00,2.75,\n";
const std::string kBatches = std::string("node,name,begin,end\n") + kReactor +
                             ",Charge 1,2026-10-25T01:00:00+02:00,2026-10-25T02:45:00+01:00\n"
                             "Basel/Ölkessel,Lauf,2026-03-29T00:00:00Z,\n";
const std::string kBatchValues = std::string("node,name,path,value\n") + kReactor + ",Charge 1," + kReactor +
                                 "/Ausbeute,91.25\n" + kReactor + ",Charge 1," + kPhase + ",fertig\n";

class Importing : public ::testing::TestWithParam<Backend> {
protected:
    // The four files into the target, expected to succeed.
    void ImportPlant() {
        const testplatform::ProgramRun run =
            Import(target, {scratch.Write("long.csv", kLong), scratch.Write("wide.csv", kWide), "--batches",
                            scratch.Write("batches.csv", kBatches), "--batches",
                            scratch.Write("values.csv", kBatchValues)});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_NE(run.output.find("11 samples of 6 tags, 2 batches, 2 batch values; made 4 nodes and 6 tags"),
                  std::string::npos)
            << run.output;
    }

    Scratch scratch;
    Target target{GetParam(), scratch};
};

TEST_P(Importing, LongAndWideCsvReadBackThroughKelbo2AsWritten) {
    ImportPlant();
    EXPECT_EQ(Read(target, {"history", "--start", "2026-10-24T23:30:00Z", "--interval", "30min", "--count", "5",
                            kTemperature, kPhase, kCounter}),
              "Time," + kTemperature + "," + kPhase + "," + kCounter +
                  "\r\n"
                  "2026-10-24T23:30:00Z,,,\r\n"
                  "2026-10-25T00:00:00Z,20.5,,\r\n"
                  "2026-10-25T00:30:00Z,21.5,\"Heizen, \"\"stark\"\"\",42\r\n"
                  "2026-10-25T01:00:00Z,22.5,\"Heizen, \"\"stark\"\"\",42\r\n"
                  "2026-10-25T01:30:00Z,23.5,\"Kühlen\r\nläuft\",42\r\n");
    EXPECT_EQ(Read(target, {"history", "--start", "2026-03-29T00:30:00Z", "--interval", "30min", "--count", "4",
                            kPressure, kState}),
              std::string("Time,") + kPressure + "," + kState +
                  "\r\n"
                  "2026-03-29T00:30:00Z,1.25,an\r\n"
                  "2026-03-29T01:00:00Z,1.75,an\r\n"
                  "2026-03-29T01:30:00Z,2.25,aus\r\n"
                  "2026-03-29T02:00:00Z,2.75,aus\r\n");
    // The types: given by the type column, else float for numbers only.
    const std::string current = Read(target, {"current", kTemperature, kPhase, kCounter, kPressure, kState});
    EXPECT_NE(current.find(kTemperature + ",float,23.5,2026-10-25T01:30:00Z"), std::string::npos) << current;
    EXPECT_NE(current.find(kCounter + ",string,42,"), std::string::npos) << current;
    EXPECT_NE(current.find(std::string(kState) + ",string,aus,"), std::string::npos) << current;
    EXPECT_EQ(Read(target, {"batches", kReactor}), "Batch,Begin,End\r\nCharge 1,2026-10-24T23:00:00Z,2026-10-25T01:45:00Z\r\n");
    EXPECT_EQ(Read(target, {"batch", "Charge 1", "--hint", "2026-10-25T00:00:00Z", std::string(kReactor) + "/Ausbeute", kPhase}),
              "Tag,Type,Value\r\n" + std::string(kReactor) + "/Ausbeute,float,91.25\r\n" + kPhase + ",string,fertig\r\n");
    EXPECT_EQ(Read(target, {"discrete", "Charge 1", "--hint", "2026-10-25T00:00:00Z", kTemperature}),
              "Tag,Index,Type,Value\r\n" + kTemperature + ",0,float,20.5\r\n" + kTemperature + ",1,float,21.5\r\n" +
                  kTemperature + ",2,float,22.5\r\n" + kTemperature + ",3,float,23.5\r\n");
}

// Each bad input refuses the whole import, names where it is, and leaves
// the target as it was: no sample, tag or node of the other lines.
TEST_P(Importing, ABadLineRefusesTheWholeImportAndWritesNothing) {
    ImportPlant();
    const std::vector<std::string> everything = {"history", "--start", "2026-10-24T23:00:00Z", "--interval", "1h",
                                                 "--count", "4", kTemperature, kPhase, kCounter};
    const std::string tree = Read(target, {"tree"});
    const std::string before = Read(target, everything);
    const std::string good = "path,time,value\nNeu/Anlage/Wert,2026-10-26T00:00:00Z,1\n" + kTemperature +
                             ",2026-10-25T03:00:00Z,99\n";
    const struct {
        std::string text;
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {"path,time,value\n" + kTemperature + ",2026-10-25T04:00:00Z,1\nNeu/Anlage/Wert,2026-10-26T00:00:00,2\n",
         {},
         "bad.csv:3: column 2 (time): the time '2026-10-26T00:00:00' has no time zone"},
        {"path,time,value\n" + kTemperature + ",2026-10-25T04:00:00Z,hot\n",
         {},
         "bad.csv:2: column 3 (value): 'hot' is not a number, and " + kTemperature + " is a float tag"},
        {"path,time,value,type\n" + kPhase + ",2026-10-25T04:00:00Z,3,float\n",
         {},
         "bad.csv:2: column 4 (type): " + kPhase + " is a string tag in the historian, not a float one"},
        {"path,time,value\n" + kTemperature + ",2026-10-25T02:00:00+02:00,30\n",
         {},
         "bad.csv:2: column 3 (value): " + kTemperature + " already holds a sample at 2026-10-25T00:00:00.000Z"},
        {"path,time,value\n" + kTemperature + ",2026-10-25T05:00:00Z,1\n" + kTemperature + ",2026-10-25T06:00:00+01:00,2\n",
         {},
         "bad.csv:3: column 3 (value): " + kTemperature + " has a sample at 2026-10-25T05:00:00.000Z already, at bad.csv:2"},
        {"node,name,path,value\n" + std::string(kReactor) + ",Charge 9," + kTemperature + ",1\n",
         {"--batches"},
         "bad.csv:2: column 4 (value): " + std::string(kReactor) + " has no batch named Charge 9"},
        {"node,name,begin,end\n" + std::string(kReactor) + ",Charge 1,2026-10-24T23:00:00Z,\n",
         {"--batches"},
         "bad.csv:2: the historian holds the batch Charge 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> arguments = {scratch.Write("good.csv", good)};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(scratch.Write("bad.csv", c.text));
        const testplatform::ProgramRun run = Import(target, arguments);
        EXPECT_EQ(run.exitCode, 1);
        // The files are named as they were given, here by their full paths.
        std::string errors = run.errors;
        for (std::size_t at; (at = errors.find(scratch.Path(""))) != std::string::npos;) {
            errors.erase(at, scratch.Path("").size());
        }
        EXPECT_NE(errors.find("kelbo-import: " + c.message), std::string::npos) << errors;
        EXPECT_NE(errors.find("nothing was imported"), std::string::npos) << errors;
        EXPECT_EQ(Read(target, {"tree"}), tree);
        EXPECT_EQ(Read(target, everything), before);
    }
    // With --replace the sample at a time the tag holds is replaced.
    const testplatform::ProgramRun replaced =
        Import(target, {"--replace", scratch.Write("again.csv", "path,time,value\n" + kTemperature +
                                                                     ",2026-10-25T02:00:00+02:00,30.5\n")});
    ASSERT_EQ(replaced.exitCode, 0) << replaced.errors;
    EXPECT_EQ(Read(target, {"history", "--start", "2026-10-25T00:00:00Z", kTemperature}),
              "Time," + kTemperature + "\r\n2026-10-25T00:00:00Z,30.5\r\n");
}

// An import that refuses a line leaves no new file, and no file beside it.
TEST(ImportIntoANewFile, ThatFailsLeavesNoFile) {
    Scratch scratch;
    const std::string file = scratch.Path("new.db");
    const testplatform::ProgramRun run =
        RunTool(KELBO_IMPORT_PROGRAM, {"--config", "Database=" + file,
                                   scratch.Write("bad.csv", "time,A/B\n2026-01-01T00:00:00Z,1\n2026-01-01T01:00Z,2,3\n")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("bad.csv:3: 3 fields, but the header has 2"), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(file + ".partial"));
}

// "-" reads standard input.  On a terminal (here util-linux's script gives
// the importer one for its standard error), an import that has taken over a
// second shows how far it has come, and clears the line at its end; into a
// file or pipe nothing of it is written.  Standard input arrives late, so the
// second has passed when the reading begins.
TEST(ImportFromStandardInput, ShowsItsProgressOnATerminalOnly) {
    Scratch scratch;
    std::string wide = "time,A/Wert\n";
    const int rows = 70'000;  // more than the records between two reports
    for (int r = 0; r < rows; ++r) {
        char line[48];
        std::snprintf(line, sizeof line, "2026-01-%02dT%02d:%02d:%02dZ,%d\n", 1 + r / 86400, r / 3600 % 24, r / 60 % 60,
                      r % 60, r);
        wide += line;
    }
    const std::string csv = scratch.Write("late.csv", wide);
    const std::string late = "{ sleep 1.5; cat \"$1\"; } | \"$0\" --config \"$2\" -";
    const testplatform::ProgramRun piped =
        RunTool("/bin/sh", {"-c", late, KELBO_IMPORT_PROGRAM, csv, "Database=" + scratch.Path("piped.db")});
    ASSERT_EQ(piped.exitCode, 0) << piped.errors;
    EXPECT_NE(piped.output.find("70000 samples of 1 tag, 0 batches, 0 batch values; made 1 node and 1 tag"),
              std::string::npos)
        << piped.output;
    EXPECT_EQ(piped.errors, "");

    const std::string file = scratch.Path("terminal.db");
    const std::string command =
        "/bin/sh -c '" + late + "' '" + KELBO_IMPORT_PROGRAM + "' '" + csv + "' 'Database=" + file + "'";
    const testplatform::ProgramRun terminal = RunTool("/usr/bin/script", {"-qec", command, "/dev/null"});
    ASSERT_EQ(terminal.exitCode, 0) << terminal.output << terminal.errors;
    const std::size_t shown = terminal.output.find("\r\033[Kkelbo-import: reading (standard input) ");
    EXPECT_NE(shown, std::string::npos) << terminal.output;
    const std::size_t summary = terminal.output.find("imported into");
    ASSERT_NE(summary, std::string::npos) << terminal.output;
    EXPECT_LT(shown, summary);
    EXPECT_EQ(terminal.output.substr(summary - 4, 4), "\r\033[K") << terminal.output;
    const testplatform::ProgramRun current =
        RunTool(KELBO2_PROGRAM, {"--database", file, "--csv", "current", "A/Wert"});
    EXPECT_EQ(current.output, "Tag,Type,Value,Updated\r\nA/Wert,float,69999,2026-01-01T19:26:39Z\r\n");
}

// Into the sample plant: its tags keep their types, and a value is taken
// when it fits the tag's: numbers for float and double tags, whole numbers
// for integer tags, any text for string tags.
TEST(ImportIntoAnExistingFile, TakesValuesOfEachTagsOwnType) {
    Scratch scratch;
    const std::string file = scratch.Path("plant.db");
    ASSERT_EQ(RunTool(KELBO_GENERATOR, {"--small", "--out", file}).exitCode, 0);
    const std::string unit = "Zürich/Reaktor R101/";
    auto import = [&](const std::string& rows) {
        return RunTool(KELBO_IMPORT_PROGRAM,
                       {"--config", "Database=" + file, scratch.Write("more.csv", "path,time,value\n" + rows)});
    };
    const testplatform::ProgramRun refused = import(unit + "Chargenzähler,2026-12-01T01:00:00Z,2.5\n");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.errors.find("more.csv:2: column 3 (value): '2.5' is not a whole number, and " + unit +
                                  "Chargenzähler is an integer tag"),
              std::string::npos)
        << refused.errors;
    const testplatform::ProgramRun run =
        import(unit + "Chargenzähler,2026-12-01T01:00:00Z,7.0\n" + unit + "Ausbeute,2026-12-01T01:00:00Z,95.125\n" +
               unit + "Druck,2026-12-01T01:00:00Z,-1e-1\n" + unit + "Phase,2026-12-01T01:00:00Z,12\n");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.output.find("made 0 nodes and 0 tags"), std::string::npos) << run.output;
    const testplatform::ProgramRun current =
        RunTool(KELBO2_PROGRAM, {"--database", file, "--csv", "current", unit + "Chargenzähler", unit + "Ausbeute",
                                 unit + "Druck", unit + "Phase"});
    // The host's cells are floats for every numeric type.
    EXPECT_EQ(current.output, "Tag,Type,Value,Updated\r\n" + unit + "Chargenzähler,float,7,2026-12-01T01:00:00Z\r\n" +
                                  unit + "Ausbeute,float,95.125,2026-12-01T01:00:00Z\r\n" + unit +
                                  "Druck,float,-0.1,2026-12-01T01:00:00Z\r\n" + unit +
                                  "Phase,string,12,2026-12-01T01:00:00Z\r\n");
}

std::vector<double> Current(orvid::IConnection& rConnection, const runtime::Ref<orvid::ITagArray>& hTags) {
    auto hValues = runtime::NewArray<runtime::Object>(hTags->Length());
    rConnection.ReadCurrentData(hTags, hValues);
    std::vector<double> values;
    for (const runtime::Object& value : *hValues) values.push_back(value.IsNull() ? -1 : value.UnboxSingle());
    return values;
}

runtime::Ref<orvid::ITag> TagOf(orvid::IConnection& rConnection, const char* node, const char* tag) {
    const auto hNodes = rConnection.Nodes();
    const auto hEnumerator = hNodes->GetEnumerator();
    while (hEnumerator->MoveNext()) {
        const auto hNode = hEnumerator->Current();
        if (hNode->GetName().ToUtf8() != node) continue;
        for (std::int32_t i = 0; i < hNode->GetNumTags(); ++i) {
            if (hNode->GetTag(i)->GetName().ToUtf8() == tag) return hNode->GetTag(i);
        }
    }
    throw std::runtime_error(std::string("no tag ") + tag);
}

// A host reads two tags again and again while an import writes the first's
// samples and then the second's, with many others between them: every read
// sees both before the import or both after it.
TEST_P(Importing, ReadersSeeTheImportWholeOrNotAtAll) {
    ASSERT_EQ(Import(target, {scratch.Write("base.csv", "time,A/X,A/Y\n2026-01-01T00:00:00Z,1,1\n")}).exitCode, 0);
    std::string wide = "time,A/X";
    for (int c = 0; c < 8; ++c) wide += ",A/Between " + std::to_string(c);
    wide += ",A/Y\n";
    const int rows = 30'000;
    for (int r = 1; r <= rows; ++r) {
        const std::string value = std::to_string(r == rows ? 2 : 3);
        char time[40];
        std::snprintf(time, sizeof time, "2026-01-02T%02d:%02d:%02dZ", r / 3600, r / 60 % 60, r % 60);
        wide += time;
        for (int c = 0; c < 10; ++c) wide += "," + value;
        wide += "\n";
    }
    const std::string file = scratch.Write("big.csv", wide);
    const auto hConnection = target.Open();
    auto hTags = runtime::NewArray<runtime::Ref<orvid::ITag>>(2);
    (*hTags)[0] = TagOf(*hConnection, "A", "X");
    (*hTags)[1] = TagOf(*hConnection, "A", "Y");
    ASSERT_EQ(Current(*hConnection, hTags), (std::vector<double>{1, 1}));

    std::atomic<bool> done{false};
    int exitCode = -1;
    std::thread importer([&] {
        exitCode = Import(target, {file}).exitCode;
        done = true;
    });
    std::set<std::vector<double>> seen;
    int reads = 0;
    while (!done) {
        seen.insert(Current(*hConnection, hTags));
        ++reads;
    }
    importer.join();
    ASSERT_EQ(exitCode, 0);
    seen.insert(Current(*hConnection, hTags));
    EXPECT_EQ(seen, (std::set<std::vector<double>>{{1, 1}, {2, 2}})) << reads << " reads";
}

INSTANTIATE_TEST_SUITE_P(Backends, Importing, ::testing::ValuesIn(pgtest::AllBackends()), pgtest::BackendName);

#ifdef KELBO_HAVE_POSTGRESQL
// A database that an older kelbo-load made (schema version 1, string values
// in a text column) reads as before, and an import brings it to the newest
// version, keeping what it held.
TEST(ImportIntoAnOlderDatabase, BringsItToTheNewestSchemaAndKeepsItsValues) {
    Scratch scratch;
    Target target(Backend::PostgreSQL, scratch);
    const std::string conninfo = target.Database().Primary();
    pgtest::Execute(conninfo, std::string("SET timezone = 'UTC';") + historian::postgres::kSchemaSteps[0] +
                                  "INSERT INTO nodes VALUES (1, NULL, 0, 'A');"
                                  "INSERT INTO tags VALUES (1, 1, 0, 'Text', 'string', true);"
                                  "SELECT historian_add_month('2026-01-01T00:00:00Z');"
                                  "INSERT INTO samples (tag, time, text) VALUES (1, '2026-01-01T00:00:00Z', 'alt');");
    ASSERT_EQ(pgtest::QueryText(conninfo, "SELECT max(version) FROM historian_schema_version"), "1");
    EXPECT_EQ(Read(target, {"current", "A/Text"}), "Tag,Type,Value,Updated\r\nA/Text,string,alt,2026-01-01T00:00:00Z\r\n");

    const testplatform::ProgramRun run =
        Import(target, {scratch.Write("new.csv", "path,time,value\nA/Text,2026-02-01T00:00:00+01:00,neu\n")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(pgtest::QueryText(conninfo, "SELECT max(version) FROM historian_schema_version"),
              std::to_string(historian::postgres::kSchemaVersion));
    EXPECT_EQ(Read(target, {"history", "--start", "2026-01-01T00:00:00Z", "--interval", "30d", "--count", "2", "A/Text"}),
              "Time,A/Text\r\n2026-01-01T00:00:00Z,alt\r\n2026-01-31T00:00:00Z,alt\r\n");
    EXPECT_EQ(Read(target, {"current", "A/Text"}), "Tag,Type,Value,Updated\r\nA/Text,string,neu,2026-01-31T23:00:00Z\r\n");
}
#endif

}  // namespace
