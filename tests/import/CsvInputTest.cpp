// The CSV and the times that kelbo-import reads, without a target: what each
// field becomes, and where each fault is reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter/tools/import/CsvReader.h"
#include "adapter/tools/import/ImportData.h"
#include "adapter/tools/import/ZonedTime.h"

namespace {

using namespace std::string_literals;

// Reads the text to its end and gives each record as a row whose first entry is the line the
// reader reports for it, so one comparison checks fields and line numbers together. A fault in a
// later record surfaces here as the reader's exception.
std::vector<std::vector<std::string>> Records(const std::string& text) {
    import::CsvReader reader(text, "t.csv");
    std::vector<std::vector<std::string>> records;
    std::vector<std::string_view> fields;
    while (reader.Next(fields)) {
        // The fields are views that the next call to Next fills again, so they are copied into
        // strings here.
        records.emplace_back(fields.begin(), fields.end());
        // Line() is asked before the next call to Next, while it still belongs to the record just
        // read.
        records.back().insert(records.back().begin(), std::to_string(reader.Line()));
    }
    return records;
}

TEST(CsvReader, ReadsQuotedFieldsLineBreaksAByteOrderMarkAndEitherLineEnd) {
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(Records("\xEF\xBB\xBFpath,time\r\n\"a,b\",\"say \"\"hi\"\"\"\r\n\"two\nlines\",\"\"\n\nlast,"),
              (Rows{{"1", "path", "time"}, {"2", "a,b", "say \"hi\""}, {"3", "two\nlines", ""}, {"6", "last", ""}}));
    // A record's line is the one it begins on, after quoted line breaks.
    EXPECT_EQ(Records("x\n\"1\r\n2\r\n3\",y\nz\n"), (Rows{{"1", "x"}, {"2", "1\r\n2\r\n3", "y"}, {"5", "z"}}));
}

TEST(CsvReader, RefusesBrokenQuotingWithItsLineAndColumn) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"a,b\nc,\"open\nd\n", "t.csv:2: column 2: the quoted field that begins here is never closed"},
        {"a,b\nc,\"x\"y\n", "t.csv:2: column 2: text after the closing quote"},
        {"a,b\nc,5\" pipe\n", "t.csv:2: column 2: a quote inside a field that does not begin with one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            Records(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const import::InputError& e) {
            // rfind from position 0 matches a prefix only: the message must begin with this text
            // and may go on after it.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

TEST(ZonedTime, TakesZonesAndOffsetsAndRefusesTimesWithoutOne) {
    // 02:30 occurs twice on this night, and the offset tells which is meant: at +02:00 it is 00:30
    // UTC, at +01:00 it is 01:30 UTC, 3,600,000 ms later. At -0330, 22:00 of the day before is
    // 01:30 UTC too. Six decimals pass when those after the third are zeros, as in .123000, while
    // .1234 is refused.
    const struct {
        const char* text;
        long long milliseconds;  // -1: refused
        const char* reason;
    } cases[] = {
        {"2026-10-25T02:30:00+02:00", 1'792'888'200'000, ""},
        {"2026-10-25T02:30:00+01:00", 1'792'891'800'000, ""},
        {"2026-10-25 01:30:00.25Z", 1'792'891'800'250, ""},
        {"2026-10-25T01:30Z", 1'792'891'800'000, ""},
        {"2026-10-24T22:00:00-0330", 1'792'891'800'000, ""},
        {"2026-10-25T06:30:00+05", 1'792'891'800'000, ""},
        {"2026-10-25T01:30:00.123000Z", 1'792'891'800'123, ""},
        {"2026-10-25T01:30:00", -1, "has no time zone"},
        {"2026-10-25T01:30:00.1234Z", -1, "finer than a millisecond"},
        {"2026-02-29T00:00:00Z", -1, "not a date and time of the calendar"},
        {"2026-10-25T24:00:00Z", -1, "not a date and time of the calendar"},
        {"2026-10-25T01:30:00+19:00", -1, "beyond 18 hours"},
        {"25.10.2026 01:30", -1, "not an ISO 8601 time"},
        {"2026-10-25T01:30:00Z trailing", -1, "text after its time zone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::int64_t milliseconds = 0;
        std::string reason;
        const bool parsed = import::ParseZonedTime(c.text, milliseconds, reason);
        // The -1 mark works because every accepted time in the table lies after 1970 and so is
        // positive.
        EXPECT_EQ(parsed, c.milliseconds >= 0) << reason;
        if (parsed) {
            EXPECT_EQ(milliseconds, c.milliseconds);
        } else {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        }
    }
}

// Both files go into one ImportData, so the wide file's column for Zürich/R1/T joins the tag the
// long file made, and Basel/Text becomes the third tag.
TEST(SampleFiles, LongAndWideGiveTheSameSamplesAndTypesFollowTheValues) {
    import::ImportData data;
    import::ReadSamples("path,time,value,type\r\n"
                        "/Zürich/R1/T,2026-01-01T00:00:00Z,1.5,\r\n"
                        "Zürich/R1/Phase,2026-01-01T00:00:00Z,7,string\r\n"
                        "Zürich/R1/T,2026-01-01T01:00:00+01:00,,\r\n",
                        "long.csv", data);
    import::ReadSamples("time,Zürich/R1/T,Basel/Text\n2026-01-01T02:00:00Z,+2.5e1,1\n2026-01-01T03:00:00Z,,n/a\n",
                        "wide.csv", data);
    ASSERT_EQ(data.tags.size(), 3u);
    // The first row wrote this path with a leading slash and the third without one; both name the
    // same tag.
    EXPECT_EQ(data.tags[0].path, "Zürich/R1/T");
    EXPECT_TRUE(data.tags[0].allNumbers);
    // The value 7 would pass for a number, but the type column declares a string.
    EXPECT_EQ(data.tags[1].type, import::DeclaredType::String);
    // Its first value, 1, is a number; the later n/a is enough to clear the flag.
    EXPECT_FALSE(data.tags[2].allNumbers);
    // Two from the long file, then +2.5e1, 1 and n/a from the wide one.
    ASSERT_EQ(data.samples.size(), 5u);  // the empty values are no samples
    // The text is kept as written, with its sign and exponent.
    EXPECT_EQ(data.ValueOf(data.samples[2]), "+2.5e1");
    EXPECT_EQ(data.PlaceOf(data.samples[2]), "wide.csv:2: column 2 (Zürich/R1/T)");
    EXPECT_EQ(data.PlaceOf(data.samples[4]), "wide.csv:3: column 3 (Basel/Text)");
}

TEST(SampleFiles, RefuseMalformedLinesWithFileLineAndColumn) {
    // The text is a std::string because one case holds a zero byte; a plain C string would end
    // there and the reader would not see it.
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"path,time,value\nA/T,2026-01-01T00:00:00,1\n",
         "s.csv:2: column 2 (time): the time '2026-01-01T00:00:00' has no time zone"},
        {"path,time,value\nA/T,2026-01-01T00:00:00Z,1\nA/T,2026-01-01T01:00:00Z\n",
         "s.csv:3: 2 fields, but the header has 3"},
        {"path,time,value\nT,2026-01-01T00:00:00Z,1\n", "s.csv:2: column 1 (path): the path 'T' names no node"},
        {"path,time,value\nA//T,2026-01-01T00:00:00Z,1\n",
         "s.csv:2: column 1 (path): the path 'A//T' has an empty name"},
        {"path,time,value,type\nA/T,2026-01-01T00:00:00Z,1,integer\n", "s.csv:2: column 4 (type): the type 'integer'"},
        {"path,time,value,step\nA/T,2026-01-01T00:00:00Z,1,yes\n", "s.csv:2: column 4 (step): the step flag 'yes'"},
        {"path,time,value,type\nA/T,2026-01-01T00:00:00Z,1,float\nA/T,2026-01-01T01:00:00Z,x,string\n",
         "s.csv:3: column 4 (type): the type of A/T differs from the one given at s.csv:2"},
        {"path,time,value,unit\n", "s.csv:1: column 4 (unit): an unknown column"},
        {"path,time\n", "s.csv:1: the header has no column value"},
        {"when,A/T\n", "s.csv:1: the header is neither"},
        {"path;time;value\n",
         "s.csv:1: the header is neither path,time,value[,type][,step] nor time,PATH,PATH... "
         "(its fields are separated by ';': save the file with commas)"},
        {"time,A/T,A/T\n", "s.csv:1: column 3: the tag A/T has a column before this one"},
        {"time,A/T\n2026-01-01T00:00:00Z,caf\xe9\n", "s.csv:2: a byte that is not UTF-8"},
        {"time,A/T\n2026-01-01T00:00:00Z,a\0b\n"s, "s.csv:2: a zero byte"},
        {"", "s.csv: the file is empty"},
    };
    // Each case gets fresh data, so a tag or type declared in one cannot cause a conflict in the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        import::ImportData data;
        try {
            import::ReadSamples(c.text, "s.csv", data);
            ADD_FAILURE() << "accepted";
        } catch (const import::InputError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

// The header decides what ReadBatches takes from a file: begin and end columns give batches, path
// and value columns give values of a batch named in an earlier file.
TEST(BatchFiles, ReadBatchesAndBatchValuesAndRefuseAnEndBeforeTheBegin) {
    import::ImportData data;
    import::ReadBatches("node,name,begin,end\nZürich/R1,B-1,2026-01-01T00:00:00Z,2026-01-01T02:00:00+01:00\n"
                        "Zürich/R1,B-2,2026-01-01T02:00:00Z,\n",
                        "b.csv", data);
    import::ReadBatches("node,name,path,value\nZürich/R1,B-1,Zürich/R1/Ausbeute,91.5\n", "v.csv", data);
    ASSERT_EQ(data.batches.size(), 2u);
    // 02:00 at +01:00 is 01:00 UTC, one hour or 3,600,000 ms after the begin.
    EXPECT_EQ(data.batches[0].end, data.batches[0].begin + 3'600'000);
    // An empty end field leaves the end unset instead of making it a time.
    EXPECT_FALSE(data.batches[1].end.has_value());
    ASSERT_EQ(data.batchValues.size(), 1u);
    // A batch value refers to its tag by index into tags, and the tag is made even though no
    // sample names it.
    EXPECT_EQ(data.tags[data.batchValues[0].tag].path, "Zürich/R1/Ausbeute");
    try {
        import::ReadBatches("node,name,begin,end\nA,B,2026-01-02T00:00:00Z,2026-01-01T00:00:00Z\n", "b.csv", data);
        ADD_FAILURE() << "accepted";
    } catch (const import::InputError& e) {
        // The whole message is compared here, not just its beginning.
        EXPECT_STREQ(e.what(), "b.csv:2: column 4 (end): the batch ends before it begins");
    }
}

}  // namespace
