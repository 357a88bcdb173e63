// The parts of kelbo2 that turn values into text and text into values:
// counts, paths, terminal widths and the two table forms for people and CSV.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/kelbo2/Arguments.h"
#include "tools/kelbo2/CellText.h"
#include "tools/kelbo2/Errors.h"
#include "tools/kelbo2/NodeTree.h"
#include "tools/kelbo2/Table.h"
#include "tools/kelbo2/TextWidth.h"

namespace kelbo2cli {
namespace {

// Each test feeds literal input to a helper and compares the exact text, number or exception that
// comes back. The tests share no state. Non-ASCII text is spelled as UTF-8 byte escapes, so the
// expected bytes do not depend on this source's encoding. The table tests fill a Table and write
// it to a string stream, so padding and line ends count too.
TEST(Arguments, OptionsValuesAndPositionals) {
    const std::vector<OptionRule> rules = {{"--start", true}, {"--csv", false}};
    // --start takes the next word as its value, and a lone - is positional. The bare -- ends the
    // options, so the second --csv lands among the positionals.
    const ParsedArgs parsed = ParseArgs({"A/B", "--start", "2026-11-30", "--csv", "-", "--", "--csv", "C"}, rules);
    EXPECT_EQ(parsed.Get("--start"), "2026-11-30");
    EXPECT_TRUE(parsed.Has("--csv"));
    EXPECT_EQ(parsed.positionals, (std::vector<std::string>{"A/B", "-", "--csv", "C"}));
    EXPECT_EQ(ParseArgs({"--start=x=y"}, rules).Get("--start"), "x=y");

    // With true as the third argument, parsing stops at the first positional: --csv is consumed,
    // while tree and what follows are left over.
    const ParsedArgs leading = ParseArgs({"--csv", "tree", "--start", "x"}, rules, true);
    EXPECT_EQ(leading.consumed, 1u);
    EXPECT_TRUE(leading.positionals.empty());

    // In order: an unknown option, a missing value, a value given to a flag, and an option given
    // twice.
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"--bogus"}, {"--start"}, {"--csv=1"}, {"--start", "a", "--start", "b"}}) {
        EXPECT_THROW(ParseArgs(words, rules), UsageError) << words.front();
    }
    EXPECT_EQ(ParseCount("1000000", "--count", 1000000), 1000000u);
    for (const char* text : {"0", "1000001", "", "-1", "1e3", "99999999999"})
        EXPECT_THROW(ParseCount(text, "--count", 1000000), UsageError) << text;
}

// A backslash escapes a slash or backslash inside a name, so only bare slashes separate. The empty
// last name shows as a trailing slash, which SplitPath must turn back into an empty name.
TEST(Paths, NamesWithSlashesAndBackslashesRoundTrip) {
    const std::vector<std::string> names = {"Area", "Unit 1/2", "Tag\\x", ""};
    const std::string path = FormatPath(names);
    EXPECT_EQ(path, "Area/Unit 1\\/2/Tag\\\\x/");
    EXPECT_EQ(SplitPath(path), names);
    EXPECT_EQ(SplitPath("Area/Unit/Tag"), (std::vector<std::string>{"Area", "Unit", "Tag"}));
}

TEST(TextWidth, CountsTerminalColumnsOfUtf8) {
    EXPECT_EQ(DisplayWidth("abc"), 3u);
    EXPECT_EQ(DisplayWidth("K\xC3\xBChlung"), 7u);                     // ü: two bytes, one column
    EXPECT_EQ(DisplayWidth("\xE5\x8F\x8D\xE5\xBF\x9C\xE5\x99\xA8"), 6u);  // three wide CJK characters
    EXPECT_EQ(DisplayWidth("e\xCC\x81"), 1u);                          // e and a combining acute accent
    EXPECT_EQ(DisplayWidth("\xF0\x9F\x98\x80"), 2u);                   // an emoji
    EXPECT_EQ(DisplayWidth("\xFF\xC3"), 2u);                           // ill-formed bytes: one each
}

TEST(TextWidth, EscapesWhatWouldBreakARow) {
    // The explicit length 9 keeps the text from ending at the embedded NUL.
    EXPECT_EQ(PrintableText(std::string("a\0b\tc\nd\re", 9)), "a\\0b\\tc\\nd\\re");
    EXPECT_EQ(PrintableText("\x1B[31m"), "\\x1B[31m");
    EXPECT_EQ(PrintableText("\xC2\x85"), "\\xC2\\x85");               // a C1 control character
    EXPECT_EQ(PrintableText("ok \xFF \xE2\x82"), "ok \\xFF \\xE2\\x82");  // ill-formed and truncated
    EXPECT_EQ(PrintableText("K\xC3\xBChlung \xE2\x82\xAC"), "K\xC3\xBChlung \xE2\x82\xAC");
}

TEST(TableOutput, AlignsByDisplayWidth) {
    Table table({"Name", "Count"});
    table.SetAlign(1, Align::Right);
    table.AddRow({"K\xC3\xBChlung", "12"});
    // Two wide characters fill 4 of 7 columns, so 3 blanks pad the name, 2 separate the columns
    // and 4 right-align the count.
    table.AddRow({"\xE5\x8F\x8D\xE5\xBF\x9C", "3"});
    // A row may have fewer cells than the header; the missing ones leave no trailing blanks.
    table.AddRow({"x"});
    std::ostringstream out;
    table.WriteAligned(out);
    EXPECT_EQ(out.str(),
              "Name     Count\n"
              "-------  -----\n"
              "K\xC3\xBChlung     12\n"
              "\xE5\x8F\x8D\xE5\xBF\x9C         3\n"
              "x\n");
    EXPECT_THROW(table.AddRow({"a", "b", "c"}), std::logic_error);
}

TEST(TableOutput, CsvQuotesOnlyWhereNeededAndEndsRecordsWithCrlf) {
    EXPECT_EQ(CsvField("plain text"), "plain text");
    EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(CsvField("two\nlines"), "\"two\nlines\"");
    EXPECT_EQ(CsvField("cr\r"), "\"cr\r\"");
    Table table({"Tag", "Value"});
    table.AddRow({"A/B", "x, \"y\""});
    table.AddRow({"C", ""});
    std::ostringstream out;
    table.WriteCsv(out);
    EXPECT_EQ(out.str(), "Tag,Value\r\nA/B,\"x, \"\"y\"\"\"\r\nC,\r\n");
}

TEST(CellText, FloatsUseTheShortestTextThatReadsBack) {
    EXPECT_EQ(FormatFloat(0.1f), "0.1");
    EXPECT_EQ(FormatFloat(80.0f), "80");
    EXPECT_EQ(FormatFloat(-4.25f), "-4.25");
    EXPECT_EQ(FormatFloat(1e20f), "1e+20");
    // 2^24 + 1 has no float representation, so the literal is already 16777216 when FormatFloat
    // gets it.
    EXPECT_EQ(FormatFloat(16777217.0f), "16777216");
}

}  // namespace
}  // namespace kelbo2cli
