// kelbo-load takes every file that the file backend reads, into servers
// whose time zone is not UTC, and both backends then answer alike: names and
// texts that are not well-formed UTF-8 or hold zero bytes, samples and
// batches beyond the runtime's last date, and months whose ends the session's
// zone shifts by daylight-saving time.
// The support header comes first: it renames ::access before <unistd.h>.
#include "tests/backends/HistorianTestSupport.h"

#include <cstdint>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "adapter/core/HistorianTime.h"
#include "adapter/postgres/PostgresConnection.h"
#include "adapter/tools/generate-plant/HistorianWriter.h"
#include "adapter/tools/load/HistorianLoader.h"
#include "runtime/Array.h"
#include "tests/postgres/PostgresTestServer.h"

namespace historian_test {
namespace {

using namespace std::string_literals;
using runtime::Object;
using runtime::ObjectArray;

std::int64_t Ms(const char* iso) {
    std::int64_t milliseconds = 0;
    if (!historian::ParseIsoMilliseconds(iso, milliseconds)) throw std::runtime_error(std::string("bad time ") + iso);
    return milliseconds;
}

// Ill-formed UTF-8 of every kind the decoder replaces, and zero bytes.
const std::string kBadTexts[] = {
    "ff \xff end"s,              // a byte that never starts a sequence
    "cut \xe2\x82"s,             // a sequence cut short at the end
    "cut \xf0\x9f\x8c mid"s,     // ... and in the middle
    "overlong \xc0\xaf \xe0\x80\xaf"s,
    "surrogate \xed\xa0\x80\xed\xbf\xbf"s,
    "zero \0 byte"s,
    "\0"s,
};
constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kEarliest = std::numeric_limits<std::int64_t>::min();

// Node i holds a float and a string tag; the float tag's samples cross the
// months that a zone with daylight-saving time shifts, the string tag's
// values are the bad texts.  Samples and batches also lie at and beyond the
// year 10000 and before the year 1.
void WriteEdgeCases(const std::string& path) {
    plant::HistorianWriter writer(path);
    const std::int64_t top = writer.AddNode(std::nullopt, "Top \xff");
    const std::int64_t times[] = {Ms("2026-03-31T23:30:00Z"), Ms("2026-04-01T00:30:00Z"), Ms("2026-10-25T00:30:00Z"),
                                  Ms("2026-10-31T23:30:00Z"), Ms("2026-11-01T03:30:00Z"), Ms("2026-11-30T23:59:59.999Z"),
                                  Ms("2026-12-01T00:00:00Z"), Ms("9999-12-31T23:59:59.999Z"),
                                  Ms("9999-12-31T23:59:59.999Z") + 1, Ms("9999-12-31T23:59:59.999Z") + 86'400'000LL * 40,
                                  kLatest - 1, kLatest};
    for (std::size_t i = 0; i < std::size(kBadTexts); ++i) {
        const std::int64_t node = writer.AddNode(top, "Node " + kBadTexts[i]);
        const std::int64_t number = writer.AddTag(node, "Float " + kBadTexts[i], historian::TagValueType::Float);
        const std::int64_t text = writer.AddTag(node, kBadTexts[i], historian::TagValueType::String, true);
        writer.AddSample(number, kEarliest, 1.0);
        writer.AddSample(number, Ms("0001-01-01T00:00:00Z") - 1, 2.0);
        for (std::size_t t = 0; t < std::size(times); ++t) {
            writer.AddSample(number, times[t], static_cast<double>(t * 10 + i));
            writer.AddSample(text, times[t], kBadTexts[(i + t) % std::size(kBadTexts)]);
        }
        writer.AddBatch(node, "Batch " + kBadTexts[i], times[0], times[4]);
        const std::int64_t batch = writer.AddBatch(node, "Values " + std::to_string(i), times[1], times[5]);
        writer.AddBatchValue(batch, text, kBadTexts[i]);
        writer.AddBatchValue(batch, number, 0.5);
        writer.AddBatch(node, "Beyond " + kBadTexts[i], times[7], times[9]);
        writer.AddBatch(node, "Far beyond", times[9], kLatest);
        writer.AddBatch(node, "Running", times[2], std::nullopt);
    }
    writer.Commit();
}

std::string Exact(const Object& value) {
    std::ostringstream text;
    text << std::setprecision(17) << static_cast<int>(value.GetTypeCode()) << " ";
    if (value.GetTypeCode() == runtime::TypeCode::Single) text << value.UnboxSingle();
    if (value.GetTypeCode() == runtime::TypeCode::Double) text << value.UnboxDouble();
    if (value.GetTypeCode() == runtime::TypeCode::String) {
        const std::u16string_view units = value.UnboxString().Units();
        for (const char16_t unit : units) text << static_cast<unsigned>(unit) << ".";
    }
    return text.str();
}

std::vector<std::string> Exact(const ObjectArray& values) {
    std::vector<std::string> texts;
    for (const Object& value : values) texts.push_back(Exact(value));
    return texts;
}

// A name as a host gets it through the plug-in: up to its first U+0000.
std::string Presented(const runtime::String& name) {
    std::string utf8 = name.ToUtf8();
    return utf8.substr(0, utf8.find('\0'));
}

// A batch's name as listed, whole: the plug-in packs it into one cell with
// the batch's times, separated by zero bytes.
std::string Text(const orvid::BatchInfo& batch) {
    return batch.name.ToUtf8() + " " + std::to_string(batch.begin.Ticks()) + " " + std::to_string(batch.end.Ticks());
}

// Everything a host reads of the plant, as texts to compare.
std::vector<std::string> ReadEverything(orvid::IConnection& rConnection) {
    std::vector<std::string> out;
    std::vector<runtime::Ref<orvid::INode>> nodes;
    std::vector<runtime::Ref<orvid::ITag>> tags;
    const auto hEnumerator = rConnection.Nodes()->GetEnumerator();
    while (hEnumerator->MoveNext()) nodes.push_back(hEnumerator->Current());
    hEnumerator->Dispose();
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        const runtime::Ref<orvid::INode> hNode = nodes[n];
        out.push_back("node " + Presented(hNode->GetName()));
        for (std::int32_t i = 0; i < hNode->GetNumNodes(); ++i) nodes.push_back(hNode->GetNode(i));
        for (std::int32_t i = 0; i < hNode->GetNumTags(); ++i) {
            tags.push_back(hNode->GetTag(i));
            out.push_back("tag " + Presented(tags.back()->GetName()) + " updated " +
                          std::to_string(tags.back()->GetUpdateTime().Ticks()));
        }
    }
    auto hTags = runtime::NewArray<runtime::Ref<orvid::ITag>>(static_cast<std::int64_t>(tags.size()));
    for (std::size_t i = 0; i < tags.size(); ++i) (*hTags)[static_cast<std::int64_t>(i)] = tags[i];
    auto append = [&](const std::string& what, const std::vector<std::string>& values) {
        for (std::size_t i = 0; i < values.size(); ++i) out.push_back(what + " " + std::to_string(i) + ": " + values[i]);
    };

    auto hCurrent = runtime::NewArray<Object>(hTags->Length());
    rConnection.ReadCurrentData(hTags, hCurrent);
    append("current", Exact(*hCurrent));
    // Through the months around the turns of daylight-saving time, and over
    // the whole range of date-times up to its last tick.
    const struct {
        const char* start;
        std::int64_t stepMilliseconds;
        int count;
    } series[] = {{"2026-03-31T22:00:00Z", 15 * 60'000, 16},
                  {"2026-10-24T22:00:00Z", 6 * 3'600'000, 40},
                  {"2026-11-30T23:00:00Z", 30 * 60'000, 4},
                  {"9999-12-31T23:59:59.990Z", 3, 4},
                  {"0001-01-01T00:00:00Z", 3'155'760'000'000, 100}};
    for (const auto& s : series) {
        auto hRows = runtime::NewArray<runtime::Ref<ObjectArray>>(s.count);
        rConnection.ReadHistoricalData(hTags, hRows, historian::FromUnixMilliseconds(Ms(s.start)),
                                       runtime::TimeSpan(s.stepMilliseconds * runtime::TimeSpan::TicksPerMillisecond));
        for (const auto& hRow : *hRows) append(std::string("history ") + s.start, Exact(*hRow));
    }
    for (const auto& hNode : nodes) {
        const auto hList = hNode->GetActiveBatches(historian::MinUtc(), historian::MaxUtc());
        for (std::int32_t i = 0; hList && i < hList->Count(); ++i) {
            const orvid::BatchInfo& batch = (*hList)[i];
            out.push_back("batch " + Text(batch));
            out.push_back("selected " + Text(hNode->GetBatchInfo(batch.name, batch.begin)));
            auto hValues = runtime::NewArray<Object>(hTags->Length());
            rConnection.ReadBatchData(hTags, hValues, batch.name, batch.begin);
            append("batch values", Exact(*hValues));
            auto hData = runtime::NewArray<runtime::Ref<ObjectArray>>(hTags->Length());
            rConnection.ReadDiscreteData(hTags, hData, batch.name, batch.begin);
            for (const auto& hSeries : *hData) append("discrete " + Text(batch), Exact(*hSeries));
        }
    }
    return out;
}

// The zone comes from the database's own setting or from the session's
// options; both differ from UTC by a fraction of an hour or shift at
// daylight-saving time.
struct Zone {
    const char* name;
    bool perDatabase;
};

void PrintTo(const Zone& zone, std::ostream* pOut) {
    *pOut << zone.name << (zone.perDatabase ? " of the database" : " of the session");
}

class LoadEdgeCases : public ::testing::TestWithParam<Zone> {};

TEST_P(LoadEdgeCases, AreLoadedIntoAServerOutsideUtcAndReadAsTheFileReadsThem) {
    ScratchDirectory dir;
    const std::string path = dir.File("edge.db");
    WriteEdgeCases(path);
    pgtest::TestDatabase database;
    std::string conninfo = database.Primary();
    if (GetParam().perDatabase) {
        pgtest::Execute(conninfo, "ALTER DATABASE " + database.Name() + " SET timezone = '" + GetParam().name + "'");
    } else {
        conninfo += " options='-c timezone=" + std::string(GetParam().name) + "'";
    }
    ASSERT_EQ(pgtest::QueryText(conninfo, "SHOW timezone"), GetParam().name);

    std::vector<std::string> notices;
    const load::LoadCounts counts =
        load::LoadHistorian(path, conninfo, [&](const std::string& line) { notices.push_back(line); });
    EXPECT_EQ(counts.samples, 7 * (2 + 12 * 2));
    EXPECT_EQ(counts.batches, 7 * 5);
    // The top node, and each node, tag and batch name that holds a bad text.
    EXPECT_EQ(counts.changedNames, 1 + 7 * 3 + 7 * 2);
    std::int64_t nameNotices = 0;
    for (const std::string& notice : notices) nameNotices += notice.find(": the name '") != std::string::npos;
    EXPECT_EQ(nameNotices, counts.changedNames);
    // The zero bytes of a value are kept; the five ill-formed texts change.
    EXPECT_GT(counts.changedValues, 20);
    EXPECT_NE(notices.back().find("further values with ill-formed UTF-8"), std::string::npos) << notices.back();
    EXPECT_NE(notices[0].find("nodes row 1: the name 'Top \\xff' is loaded as 'Top \xef\xbf\xbd'"), std::string::npos)
        << notices[0];

    const auto hFile = OpenFixture(path);
    const auto hServer = historian::postgres::PostgresConnection::Open(
        runtime::String::FromUtf8(pgtest::TestDatabase::Configuration(conninfo)));
    const std::vector<std::string> fromFile = ReadEverything(*hFile);
    const std::vector<std::string> fromServer = ReadEverything(*hServer);
    ASSERT_GT(fromFile.size(), 2000u);
    EXPECT_EQ(fromFile.size(), fromServer.size());
    int differences = 0;
    for (std::size_t i = 0; i < std::min(fromFile.size(), fromServer.size()) && differences < 10; ++i) {
        if (fromFile[i] != fromServer[i]) {
            ++differences;
            ADD_FAILURE() << "file:   " << fromFile[i] << "\nserver: " << fromServer[i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, LoadEdgeCases,
                         ::testing::Values(Zone{"America/St_Johns", true}, Zone{"Europe/Berlin", false}),
                         [](const ::testing::TestParamInfo<Zone>& zone) {
                             return std::string(zone.param.perDatabase ? "Database" : "Session") +
                                    (zone.param.name[0] == 'A' ? "StJohns" : "Berlin");
                         });

// The schema's own partition function makes each month from its first
// instant to the next month's in UTC, whatever the caller's zone: every
// instant at the ends of the months around both turns of daylight-saving
// time, of the year 10000 and before the year 1 finds its partition.
TEST(PartitionMonths, AreBoundedInUtcWhateverTheSessionsZone) {
    ScratchDirectory dir;
    const std::string empty = dir.File("empty.db");
    plant::HistorianWriter(empty).Commit();
    pgtest::TestDatabase database;
    load::LoadHistorian(empty, database.Primary());
    const char* const instants[] = {"2026-03-01 00:00:00+00", "2026-03-31 23:59:59.999999+00", "2026-04-01 00:00:00+00",
                                    "2026-10-01 00:00:00+00", "2026-10-31 23:30:00+00",        "2026-11-01 00:00:00+00",
                                    "2026-11-30 23:59:59.999999+00", "10000-01-01 00:00:00+00",
                                    "0001-12-31 23:59:59.999999+00 BC", "0001-01-01 00:00:00+00"};
    for (const char* zone : {"Europe/Berlin", "America/St_Johns", "Asia/Kathmandu"}) {
        SCOPED_TRACE(zone);
        const std::string session = database.Primary() + " options='-c timezone=" + zone + " -c datestyle=SQL,DMY'";
        std::string sql = "TRUNCATE samples; ";
        for (const char* instant : instants) {
            sql += "SELECT historian_add_month('"s + instant + "'); INSERT INTO samples (tag, time) VALUES (1, '" +
                   instant + "'); ";
        }
        EXPECT_NO_THROW(pgtest::Execute(session, sql));
        EXPECT_EQ(pgtest::QueryText(session, "SELECT count(*) FROM samples"), std::to_string(std::size(instants)));
    }
    EXPECT_EQ(pgtest::QueryText(database.Primary(), "SELECT string_agg(relname::text, ' ' ORDER BY relname::text) "
                                                    "FROM pg_class WHERE relispartition AND relkind = 'r'"),
              "samples_0001_01 samples_0001_12_bc samples_10000_01 samples_2026_03 samples_2026_04 samples_2026_10 "
              "samples_2026_11");
}

}  // namespace
}  // namespace historian_test
