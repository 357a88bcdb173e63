// Damaged historian files: a value that the file does not hold as its tag's
// type reads as an empty slot, structural damage of the tree refuses the
// open, damaged batches and sample times are skipped with a log line, and a
// file of the current schema cannot hold any of it.
// The support header comes first: it renames ::access before <unistd.h>.
#include "tests/backends/HistorianTestSupport.h"

#include "tests/backends/BackendSupport.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "adapter/sqlite/Database.h"
#include "adapter/sqlite/SchemaSql.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"

namespace historian_test {
namespace {

using runtime::Object;
using runtime::ObjectArray;

// Reads a whole file, both the SQL scripts and the log. A file that cannot be opened gives an
// empty text and no error, so a missing file shows up only in what the caller does with the
// result.
std::string ReadText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Creates the file if need be and runs a script that may hold several statements. The Database is
// a temporary that ends with this statement, so the writer is gone before a test opens the file
// through a backend.
void RunSql(const std::string& path, const std::string& sql) {
    historian::sqlite::Database::OpenForWriting(path).Execute(sql.c_str());
}

// Runs each test against every backend of AllBackends(), all starting from the same damaged file,
// so that they have to agree on what damaged rows read as.
class HistorianDamage : public ::testing::TestWithParam<Backend> {
protected:
    // The file has to be complete before the connection opens, because damage is looked for and
    // logged at open. The log path goes in as one more configuration entry.
    void SetUp() override {
        RunSql(path, ReadText(KELBO_DAMAGED_SQL_FILE));
        hConnection = backend.Open(GetParam(), path, ";Log=" + log);
    }

    // Reads a single tag below "Anlage" and returns its value as text: the current value without
    // `pAt`, otherwise the value at that time.
    std::string Describe(const std::string& tag, runtime::DateTime* pAt = nullptr) {
        auto hValues = runtime::NewArray<Object>(1);
        const auto hTags = Tags(*hConnection, {"Anlage/" + tag});
        if (pAt == nullptr) {
            hConnection->ReadCurrentData(hTags, hValues);
        } else {
            // The only row is `hValues` itself, so both branches leave their result in the same
            // slot.
            auto hRows = runtime::NewArray<runtime::Ref<ObjectArray>>(1);
            (*hRows)[0] = hValues;
            hConnection->ReadHistoricalData(hTags, hRows, *pAt, runtime::TimeSpan(0));
        }
        // The qualifier is needed, since the member of the same name hides the free function.
        return historian_test::Describe((*hValues)[0]);
    }

    // Declared first because `path` and `log` are built from it. Being destroyed last, the
    // directory also outlives the connection that uses its files.
    ScratchDirectory dir;
    std::string path = dir.File("damaged.db");
    std::string log = dir.File("open.log");
    BackendFixture backend;
    // Declared after `backend`, so the reference is released before the fixture that opened it
    // goes away.
    runtime::Ref<orvid::IConnection> hConnection;
};

// Texts are never read as numbers, numbers never as texts, reals never as
// integers; NULL and blobs are no value of any type.
TEST_P(HistorianDamage, ValuesNotOfTheTagsTypeReadAsEmptySlots) {
    // Zeitfehler has sound samples of 1 at 0 s and 42 at 60 s, so 30 s gives (1 + 42) / 2 = 21.5,
    // untouched by the row at 30000.5 ms. Mittel holds 10 at 0 s and 30 at 120 s; a line drawn
    // straight across would give 15, 20 and 25 at 30, 60 and 90 s. The expected nulls show that a
    // damaged value is not bridged.
    const struct {
        const char* tag;
        double at;  // seconds after T0; NaN: the current value
        const char* expected;
    } cases[] = {
        {"Zeitfehler", std::nan(""), "Double 42"},  // the sample at 'yesterday' is not the newest
        {"Zeitfehler", 30, "Double 21.5"},  // nor is the one at the real time 30000.5 ms
        {"Null", std::nan(""), "null"},
        {"Null", 30, "null"},
        {"Text na", std::nan(""), "null"},
        {"abc", 30, "null"},
        {"Zahltext", std::nan(""), "null"},
        {"Text Null", std::nan(""), "null"},
        {"Text Zahl", 0, "null"},
        {"Zähler", std::nan(""), "null"},
        {"Zähler", 30, "null"},
        {"Mittel", 0, "Double 10"},
        {"Mittel", 30, "null"},  // nothing to interpolate towards
        {"Mittel", 60, "null"},
        {"Mittel", 90, "null"},
        {"Mittel", 120, "Double 30"},
        {"Blob", std::nan(""), "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " at " + std::to_string(c.at));
        // NaN is unequal even to itself, so it has to be tested with isnan. The time 0 is then a
        // mere filler, because a null pointer is passed on.
        runtime::DateTime at = At(std::isnan(c.at) ? 0 : c.at);
        EXPECT_EQ(Describe(c.tag, std::isnan(c.at) ? nullptr : &at), c.expected);
    }
    // SQLite sorts texts after all numbers, so a plain maximum over the times would pick
    // 'yesterday'. The update time has to come from the newest integer time.
    EXPECT_EQ(FindTag(*hConnection, "Anlage/Zeitfehler")->GetUpdateTime(), At(60));
}

// Results keep the order of the tags. A damaged value still takes up its slot as null, so Mittel
// gives 10 and null, while a row with a damaged time gets no slot at all: Zeitfehler gives just 1
// and 42.
TEST_P(HistorianDamage, BatchValuesAndDiscreteDataLeaveDamagedValuesEmpty) {
    const auto hTags = Tags(*hConnection, {"Anlage/Zeitfehler", "Anlage/Text na", "Anlage/Mittel", "Anlage/Zähler"});
    auto hValues = runtime::NewArray<Object>(4);
    hConnection->ReadBatchData(hTags, hValues, u"Gut", At(0));
    std::vector<std::string> got;
    for (const Object& value : *hValues) got.push_back(historian_test::Describe(value));
    EXPECT_EQ(got, (std::vector<std::string>{"null", "null", "Double 5.5", "Double 3"}));

    // The rows start as null references; the read creates each one with as many slots as its tag
    // has samples in the batch.
    auto hData = runtime::NewArray<runtime::Ref<ObjectArray>>(4);
    hConnection->ReadDiscreteData(hTags, hData, u"Gut", At(0));
    const std::vector<std::vector<std::string>> expected{
        {"Double 1", "Double 42"}, {"null"}, {"Double 10", "null"}, {"null", "null"}};
    for (std::size_t t = 0; t < expected.size(); ++t) {
        std::vector<std::string> values;
        for (const Object& value : *(*hData)[static_cast<std::int64_t>(t)]) values.push_back(historian_test::Describe(value));
        EXPECT_EQ(values, expected[t]) << t;
    }
}

TEST_P(HistorianDamage, DamagedBatchesAreSkippedAndEachIsLoggedOnceAtOpen) {
    const auto hNode = FindNode(*hConnection, "Anlage");
    // The range is a million seconds, about eleven and a half days, to either side of T0. It is
    // wide enough that a damaged batch would not be missing merely for lying outside it.
    const auto hBatches = hNode->GetActiveBatches(At(-1e6), At(1e6));
    ASSERT_TRUE(hBatches);
    ASSERT_EQ(hBatches->Count(), 1);
    EXPECT_EQ((*hBatches)[0].name.ToUtf8(), "Gut");
    for (const char16_t* name : {u"Rückwärts", u"Später", u"Ohne Beginn", u"Montag"}) {
        // A skipped batch behaves like a name that does not exist, both when it is looked up and
        // when its values are read.
        EXPECT_THROW(hNode->GetBatchInfo(name, At(0)), runtime::ArgumentException);
        auto hValues = runtime::NewArray<Object>(1);
        EXPECT_THROW(hConnection->ReadBatchData(Tags(*hConnection, {"Anlage/Mittel"}), hValues, name, At(0)),
                     runtime::ArgumentException);
    }
    // The file backend says at open what it skips; a server never holds those
    // rows, since the load leaves them out.
    if (GetParam() != Backend::SQLite) return;
    // The connection is still open here, so the lines must have reached the file by the end of the
    // open and not just when it closes.
    const std::string text = ReadText(log);
    for (const char* line : {
             "batches row 2 is skipped: its end 1606694400000 lies before its begin 1606694460000.",
             "batches row 3 is skipped: its end 'later' is not an integer time.",
             "batches row 4 is skipped: its begin NULL is not an integer time.",
             "batches row 5 is skipped: its begin 'monday' is not an integer time.",
             "samples row (tag 1, time 1606694430000.5) is skipped: its time is not an integer.",
             "samples row (tag 1, time 'yesterday') is skipped: its time is not an integer.",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    }
    EXPECT_NE(text.find(" Warning SqliteConnection::Open: The historian file '" + path + "' is damaged: "),
              std::string::npos);
    // Once at open, not at every read.
    const auto before = text.size();
    // Reads a tag that has damaged rows; the log must keep its size.
    Describe("Zeitfehler");
    EXPECT_EQ(ReadText(log).size(), before);
}

INSTANTIATE_TEST_SUITE_P(Backends, HistorianDamage, ::testing::ValuesIn(AllBackends()), BackendName);

// A reference that is not an integer would be read as some other node, so the
// open is refused and names the row.
TEST(HistorianStructuralDamage, ANodeReferenceThatIsNoIntegerRefusesTheOpen) {
    // Converted to integers by SQLite, these references would become 2, 0 and 1. So 2.5 would
    // silently hang node C under B, and '1x' would put the tag under A.
    const struct {
        const char* rows;
        const char* message;
    } cases[] = {
        {"INSERT INTO nodes VALUES (1, NULL, 0, 'A'), (2, 1, 0, 'B'), (3, 2.5, 0, 'C');",
         "The historian's node tree is damaged: nodes row 3 has the parent '2.5', which is not a node id."},
        {"INSERT INTO nodes VALUES (1, NULL, 0, 'A'), (3, 'eins', 0, 'C');",
         "nodes row 3 has the parent 'eins', which is not a node id."},
        {"INSERT INTO nodes VALUES (1, NULL, 0, 'A'); INSERT INTO tags VALUES (4, '1x', 0, 't', 'float', 0);",
         "tags row 4 has the node '1x', which is not a node id."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        // A directory for each case, since every script creates the tables anew and inserts node 1
        // again.
        ScratchDirectory dir;
        // The version 1 schema is used because it lets such rows in; the current one refuses them
        // at the insert.
        RunSql(dir.File("tree.db"), ReadText(KELBO_SCHEMA_V1_SQL_FILE) + c.rows);
        try {
            OpenFixture(dir.File("tree.db"));
            ADD_FAILURE() << "opened";
        } catch (const runtime::FileLoadException& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// The counterpart to the refusals: the old schema alone is no reason to refuse a file or to lose
// its values. The time 1606694400000 is T0 in milliseconds, hence At(0) below. The batch has a
// NULL end, which is no damage but a batch still running, so it is found at 10 s.
TEST(HistorianVersionOne, ASoundFileOpensAndReads) {
    ScratchDirectory dir;
    RunSql(dir.File("old.db"), ReadText(KELBO_SCHEMA_V1_SQL_FILE) +
                                   "INSERT INTO nodes VALUES (1, NULL, 0, 'A');"
                                   "INSERT INTO tags VALUES (1, 1, 0, 't', 'double', 0);"
                                   "INSERT INTO samples VALUES (1, 1606694400000, 2.5);"
                                   "INSERT INTO batches VALUES (1, 1, 'B', 1606694400000, NULL);");
    const auto hConnection = OpenFixture(dir.File("old.db"));
    auto hValues = runtime::NewArray<Object>(1);
    hConnection->ReadCurrentData(Tags(*hConnection, {"A/t"}), hValues);
    EXPECT_EQ(historian_test::Describe((*hValues)[0]), "Double 2.5");
    EXPECT_EQ(FindNode(*hConnection, "A")->GetBatchInfo(u"B", At(10)).begin, At(0));
}

// The rows of the damaged fixture, each refused by a file of the current
// schema, which the generator writes.
TEST(HistorianCurrentSchema, RefusesEveryKindOfDamage) {
    // These rows must all be accepted, and they set up the damaged ones: tag 1 is float, 2 string,
    // 3 integer, and batch 2 has no values yet. The integer 2 in the float tag is sound, while 2.5
    // in the integer tag is not.
    const char* const kSound =
        "INSERT INTO nodes VALUES (1, NULL, 0, 'A');"
        "INSERT INTO tags VALUES (1, 1, 0, 'f', 'float', 0), (2, 1, 1, 's', 'string', 0), (3, 1, 2, 'i', 'integer', 0);"
        "INSERT INTO samples VALUES (1, 0, 1.5), (1, 1, 2), (2, 0, 'text'), (3, 0, 7);"
        "INSERT INTO batches VALUES (1, 1, 'B', 0, 10), (2, 1, 'L', 5, NULL);"
        "INSERT INTO batch_values VALUES (1, 1, 2.5), (1, 2, 'ok');";
    // The inserts use ids and times that the sound rows leave free, so a refusal is due to the
    // damage and not to a duplicate. Changing the type of tag 1 to string is refused as well,
    // because its stored samples 1.5 and 2 would no longer match it.
    const char* const kDamaged[] = {
        "INSERT INTO samples VALUES (1, 'yesterday', 1.0);",
        "INSERT INTO samples VALUES (1, 2.5, 1.0);",
        "INSERT INTO samples VALUES (1, 5, NULL);",
        "INSERT INTO samples VALUES (1, 5, 'n/a');",
        "INSERT INTO samples VALUES (1, 5, '2.5');",
        "INSERT INTO samples VALUES (2, 5, NULL);",
        "INSERT INTO samples VALUES (2, 5, 17);",
        "INSERT INTO samples VALUES (3, 5, 2.5);",
        "INSERT INTO samples VALUES (1, 5, X'00');",
        "INSERT INTO samples VALUES (9, 5, 1.0);",  // no such tag
        "UPDATE samples SET value = 'abc' WHERE tag = 1;",
        "UPDATE tags SET value_type = 'string' WHERE id = 1;",
        "INSERT INTO batch_values VALUES (2, 1, NULL);",
        "INSERT INTO batch_values VALUES (2, 2, 3);",
        "INSERT INTO batches VALUES (3, 1, 'R', 10, 0);",
        "INSERT INTO batches VALUES (3, 1, 'R', 0, 'later');",
        "INSERT INTO batches VALUES (3, 1, 'R', NULL, 5);",
        "INSERT INTO batches VALUES (3, 1, 'R', 'monday', NULL);",
        "INSERT INTO nodes VALUES (2, 2.5, 0, 'B');",
        "INSERT INTO nodes VALUES (2, 2, 0, 'B');",
        "INSERT INTO tags VALUES (4, 1, 3, 'd', 'decimal', 0);",
        "INSERT INTO tags VALUES (4, 'x', 3, 'd', 'double', 0);",
    };
    ScratchDirectory dir;
    const std::string path = dir.File("strict.db");
    RunSql(path, std::string(historian::sqlite::kSchemaSql) + kSound);
    // One connection serves the whole list. Each entry is a single statement that must fail, so
    // the next one still meets just the sound rows.
    const auto database = historian::sqlite::Database::OpenForWriting(path);
    for (const char* damaged : kDamaged) {
        EXPECT_THROW(database.Execute(damaged), runtime::IOException) << damaged;
    }
    // After all the refused statements the file must still open as a sound one.
    EXPECT_NO_THROW(OpenFixture(path));
}

}  // namespace
}  // namespace historian_test
