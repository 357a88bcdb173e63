// How kelbo2 reads configuration strings and the plants file, its options,
// and how it writes JSON.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestPlatform.h"
#include "tools/kelbo2/Arguments.h"
#include "tools/kelbo2/ConfigString.h"
#include "tools/kelbo2/Errors.h"
#include "tools/kelbo2/JsonText.h"
#include "tools/kelbo2/PlantsFile.h"
#include "tools/kelbo2/Table.h"

namespace kelbo2cli {
namespace {

TEST(ConfigString, FindsTheLogAsTheModuleDoesBracesAndAll) {
    const struct {
        const char* configuration;
        std::optional<std::string> log;
    } cases[] = {
        {"Database=a.db;Log=x.log", "x.log"},
        {" log = x.log ;Database=a", "x.log"},
        // A ';' and a "log=" inside braces belong to the value.
        {"Backend=PostgreSQL;Connection={host=a application_name=a;log=b}", std::nullopt},
        {"Connection={a;log=b};Log=real.log", "real.log"},
        {"Log={C:\\dir;x\\k.log}", "C:\\dir;x\\k.log"},
        {"Log={a}}b}", "a}b"},
        {"Log= { spaced } ", " spaced "},
        {"Log=first;Log=second", "first"},
        {"Connection={unclosed;Log=x", std::nullopt},
        {"Log={a}b;Log=c", "c"},  // text after a closing brace spoils its entry
        {"Log", std::nullopt},
        {"=x;Log=y", "y"},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ConfigValue(c.configuration, "LOG"), c.log) << c.configuration;
    EXPECT_TRUE(HasOpenBrace("Connection={unclosed;Log=x"));
    EXPECT_FALSE(HasOpenBrace("Connection={closed};Log=x"));
}

TEST(ConfigString, WritesEntriesThatReadBackAsGiven) {
    EXPECT_EQ(FormatConfigEntry("Database", "/data/plant.db"), "Database=/data/plant.db");
    EXPECT_EQ(FormatConfigEntry("Database", "a;b"), "Database={a;b}");
    EXPECT_EQ(FormatConfigEntry("Log", "x}y;"), "Log={x}}y;}");
    EXPECT_EQ(AppendConfigEntry("", "Log", "p"), "Log=p");
    EXPECT_EQ(AppendConfigEntry("Database=x", "Log", "p"), "Database=x;Log=p");
    for (const std::string value : {"plain", "a;b", "{braced}", " lead", "trail ", "x}y", "}", "a=b;c={d}"}) {
        EXPECT_EQ(ConfigValue(AppendConfigEntry("Database=x", "Log", value), "log"), value) << value;
    }
}

TEST(ConfigString, FindsPasswordsInConnectionStringsAndUris) {
    const struct {
        const char* configuration;
        bool password;
    } cases[] = {
        {"Backend=PostgreSQL;Connection={host=a password=secret}", true},
        {"Backend=PostgreSQL;Connection={host=a PASSWORD = 'se cret' user=b}", true},
        {"Backend=PostgreSQL;Connection={host=a passfile=/x}", false},
        {"Backend=PostgreSQL;Connection={host=a application_name='password=x'}", false},
        {"Backend=PostgreSQL;Connection=postgresql://kelbo:secret@host/db", true},
        {"Backend=PostgreSQL;Connection=postgresql://kelbo@host/db", false},
        {"Backend=PostgreSQL;Connection=postgres://host/db?sslmode=require&password=x", true},
        {"Backend=PostgreSQL;Connection=postgresql://host/db?sslmode=require", false},
        {"Database=password.db", false},
        {"Password=x;Database=a", true},
    };
    for (const auto& c : cases) EXPECT_EQ(HoldsPassword(c.configuration), c.password) << c.configuration;
}

class PlantsFile : public ::testing::Test {
protected:
    void SetUp() override { m_directory = testplatform::MakeTempDirectory("kelbo2-plants-"); }
    void TearDown() override { testplatform::RemoveTree(m_directory); }
    std::string Write(const std::string& content, unsigned mode = 0600) {
        const std::string path = testplatform::JoinPath(m_directory, "plants" + std::to_string(++m_files) + ".conf");
        testplatform::WriteWholeFile(path, content, mode);
        return path;
    }
    template <class F>
    static std::string Refusal(F&& f) {
        try {
            f();
        } catch (const UsageError& e) {
            return e.what();
        }
        return {};
    }

    std::string m_directory;
    int m_files = 0;
};

TEST_F(PlantsFile, GivesTheConfigLineOfTheSection) {
    const std::string path = Write(
        "\xEF\xBB\xBF# plants of the site\r\n"
        "; a comment too\n"
        "[north]\n"
        "config = Database=/data/north.db\n"
        "\n"
        "  [ south ]  \n"
        "  config=Backend=PostgreSQL;Connection={host=db port=5433}  \n"
        "description = ignored\n"
        "[empty]\n");
    EXPECT_EQ(ReadPlant(path, "north").configuration, "Database=/data/north.db");
    EXPECT_EQ(ReadPlant(path, "south").configuration, "Backend=PostgreSQL;Connection={host=db port=5433}");
    EXPECT_EQ(ReadPlant(path, "north").warning, "");
    EXPECT_EQ(Refusal([&] { ReadPlant(path, "west"); }), "--plant west: " + path + " has no section [west]");
    EXPECT_EQ(Refusal([&] { ReadPlant(path, "empty"); }),
              "--plant empty: section [empty] of " + path + " has no config = line");
    const std::string missing = testplatform::JoinPath(m_directory, "none.conf");
    EXPECT_EQ(Refusal([&] { ReadPlant(missing, "north"); }),
              "--plant north: cannot read " + missing + " for its section [north]");
}

TEST_F(PlantsFile, RefusesWhatIsNoIniAndSaysWhere) {
    const std::string words = Write("[a]\nconfig=x\njust words\n");
    EXPECT_EQ(Refusal([&] { ReadPlant(words, "a"); }),
              words + " line 3: 'just words' is no [section], key = value line or comment");
    const std::string early = Write("config=x\n[a]\n");
    EXPECT_EQ(Refusal([&] { ReadPlant(early, "a"); }), early + " line 1: a key before the first [section]");
    const std::string twice = Write("[a]\nconfig=x\n[a]\nconfig=y\n");
    EXPECT_EQ(Refusal([&] { ReadPlant(twice, "a"); }), twice + ": section [a] is there twice");
    const std::string second = Write("[a]\nconfig=x\nCONFIG=y\n");
    EXPECT_EQ(Refusal([&] { ReadPlant(second, "a"); }), second + " line 3: section [a] has a second config line");
}

#if !defined(_WIN32)
// As libpq warns of a password file that others can read: a warning, and the
// configuration is still used.
TEST_F(PlantsFile, WarnsOfAPasswordThatGroupOrOthersCanRead) {
    const std::string content = "[plain]\nconfig=Database=a.db\n[server]\nconfig=Backend=PostgreSQL;"
                                "Connection=postgresql://kelbo:secret@db/plant\n";
    const std::string open = Write(content, 0644);
    const PlantEntry entry = ReadPlant(open, "plain");
    EXPECT_EQ(entry.configuration, "Database=a.db");
    EXPECT_EQ(entry.warning, "warning: " + open +
                                 " holds a password and can be read by group or others; it should be u=rw (0600) "
                                 "or less");
    EXPECT_EQ(ReadPlant(Write(content, 0600), "server").warning, "");
    EXPECT_EQ(ReadPlant(Write("[plain]\nconfig=Database=a.db\n", 0644), "plain").warning, "");
}
#endif

TEST(Arguments, AnAliasIsStoredUnderItsOptionAndCountsAsIt) {
    const std::vector<OptionRule> rules = {{"--start", true, "T", "the first point"},
                                           {"--from", true, "T", "", "--start"},
                                           {"--csv", false, "", "write CSV"}};
    EXPECT_EQ(ParseArgs({"--from", "now"}, rules).Get("--start"), "now");
    EXPECT_FALSE(ParseArgs({"--from", "now"}, rules).Has("--from"));
    try {
        ParseArgs({"--start", "a", "--from=b"}, rules);
        ADD_FAILURE() << "no error for an option given under two names";
    } catch (const UsageError& e) {
        EXPECT_STREQ(e.what(), "--from is given twice (it is another name for --start)");
    }
    EXPECT_EQ(OptionHelp(rules),
              "  --start T, --from T  the first point\n"
              "  --csv                write CSV\n");
}

TEST(Json, EscapesControlCharactersAndReplacesIllFormedUtf8) {
    const struct {
        std::string text;
        const char* json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},
        {"\t\n\r\x1B\x7F", "\"\\t\\n\\r\\u001b\x7F\""},
        {"K\xC3\xBChlung \xE5\x8F\x8D \xF0\x9F\x98\x80", "\"K\xC3\xBChlung \xE5\x8F\x8D \xF0\x9F\x98\x80\""},
        {"\xFF", "\"\xEF\xBF\xBD\""},
        {"\xE2\x82", "\"\xEF\xBF\xBD\""},                   // one maximal part: one replacement
        {"\xE2\x82x", "\"\xEF\xBF\xBDx\""},
        {"\xF0\x9F\x98", "\"\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate is no part of a sequence
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // nor is an overlong form
    };
    for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.json;
}

TEST(Json, ATableIsAnArrayOfObjectsWithNumbersAndNulls) {
    Table table({"Tag", "Value", "Updated"});
    table.AddRow({"A/B", Field::Number("80.5"), "2026-11-30T00:00:00Z"});
    table.AddRow({"A/C", Field(), Field::Null("-")});
    table.AddRow({"A/\"D\"", Field::Number("nan"), Field("")});
    table.AddRow({"A/E", Field::Number("-inf")});
    std::ostringstream out;
    table.WriteJson(out);
    EXPECT_EQ(out.str(),
              "[\n"
              "  {\"Tag\": \"A/B\", \"Value\": 80.5, \"Updated\": \"2026-11-30T00:00:00Z\"},\n"
              "  {\"Tag\": \"A/C\", \"Value\": null, \"Updated\": null},\n"
              "  {\"Tag\": \"A/\\\"D\\\"\", \"Value\": null, \"Updated\": \"\"},\n"
              "  {\"Tag\": \"A/E\", \"Value\": null, \"Updated\": null}\n"
              "]\n");
    std::ostringstream empty;
    Table({"Batch"}).WriteJson(empty);
    EXPECT_EQ(empty.str(), "[]\n");
    // The other forms show the null's text.
    std::ostringstream csv;
    table.WriteCsv(csv);
    EXPECT_EQ(csv.str(), "Tag,Value,Updated\r\nA/B,80.5,2026-11-30T00:00:00Z\r\nA/C,,-\r\n\"A/\"\"D\"\"\",nan,\r\nA/E,-inf,\r\n");
}

}  // namespace
}  // namespace kelbo2cli
