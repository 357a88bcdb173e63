// The support header comes first: it renames ::access before <unistd.h>.
#include "tests/backends/HistorianTestSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "adapter/tools/generate-plant/PlantGenerator.h"
#include "adapter/sqlite/Database.h"
#include "adapter/sqlite/FileSummary.h"
#include "adapter/core/TreeTag.h"
#include "adapter/core/HistorianTime.h"
#include "adapter/sqlite/SchemaSql.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"

namespace historian_test {
namespace {

// Binary mode keeps every byte as stored, without line-end translation, so that two files can be
// compared exactly. A file that cannot be opened gives an empty string, not an error.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Walks the tree, collecting each tag's type and step flag.
void CollectTags(orvid::INode& rNode, std::set<std::pair<historian::TagValueType, bool>>& rKinds, int& rCount) {
    // The set and the count are only added to, never cleared, so the caller starts with both
    // empty. The set keeps each pair of type and step flag once, while the count rises for every
    // tag.
    for (std::int32_t i = 0; i < rNode.GetNumTags(); ++i) {
        // The cast is to a reference, so a tag that is not a TreeTag throws std::bad_cast here and
        // fails the test.
        const auto& info = dynamic_cast<historian::TreeTag&>(*rNode.GetTag(i)).Info();
        rKinds.insert({info.type, info.step});
        ++rCount;
    }
    // Children add to the same set and count, so the totals cover the whole subtree.
    for (std::int32_t i = 0; i < rNode.GetNumNodes(); ++i) CollectTags(*rNode.GetNode(i), rKinds, rCount);
}

TEST(HistorianGenerator, TheSameSeedGivesTheSameFileAndAnotherSeedAnother) {
    ScratchDirectory dir;
    plant::PlantOptions options;
    options.small = true;
    options.days = 1;
    options.seed = 7;
    plant::GeneratePlant(dir.File("a.db"), options);
    plant::GeneratePlant(dir.File("b.db"), options);
    // Only the seed differs from the first two runs, so a difference in the bytes can come from
    // nothing else in the options.
    options.seed = 8;
    plant::GeneratePlant(dir.File("c.db"), options);
    EXPECT_EQ(Bytes(dir.File("a.db")), Bytes(dir.File("b.db")));
    EXPECT_NE(Bytes(dir.File("a.db")), Bytes(dir.File("c.db")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.db.partial")));

    // The file is of the current schema version, whose tables are strict.
    const auto database = historian::sqlite::Database::OpenForWriting(dir.File("a.db"));
    EXPECT_EQ(database.QueryInteger("PRAGMA user_version"), historian::sqlite::kSchemaVersion);
    // Only strict tables of the main database are counted: one that loses STRICT lowers the
    // number, and a new strict one raises it, which means changing the 5 here.
    EXPECT_EQ(database.QueryInteger("SELECT count(*) FROM pragma_table_list WHERE schema = 'main' AND strict"), 5);
    // An ordinary table would keep the text in an integer column; a strict one refuses a value
    // that it cannot convert to the column's type.
    EXPECT_THROW(database.Execute("INSERT INTO samples VALUES (1, 'yesterday', 1.0)"), runtime::IOException);
}

TEST(HistorianGenerator, TheSmallPlantHasEveryKindOfTagBatchesAndARunningOne) {
    ScratchDirectory dir;
    plant::PlantOptions options;
    options.small = true;
    options.days = 1;
    const plant::WriteCounts counts = plant::GeneratePlant(dir.File("small.db"), options);
    const auto hConnection = OpenFixture(dir.File("small.db"));

    std::set<std::pair<historian::TagValueType, bool>> kinds;
    int tags = 0;
    CollectTags(*FindNode(*hConnection, "Zürich"), kinds, tags);
    // The walk began at one node, so equality also shows that no tag of the small plant lies
    // outside it.
    EXPECT_EQ(tags, counts.tags);
    using T = historian::TagValueType;
    // The first pair is spelled out because the list's element type is deduced from it; the other
    // braces then take that type.
    for (const auto& kind : {std::pair{T::Float, false}, {T::Double, false}, {T::Integer, false}, {T::Float, true},
                             {T::String, true}, {T::Integer, true}}) {
        EXPECT_EQ(kinds.count(kind), 1u) << historian::TagValueTypeName(kind.first) << " " << kind.second;
    }

    const auto hReactor = FindNode(*hConnection, "Zürich/Reaktor R101");
    const auto hBatches = hReactor->GetActiveBatches(historian::MinUtc(), historian::MaxUtc());
    ASSERT_TRUE(hBatches);
    // The range from MinUtc to MaxUtc leaves no batch out, and the match shows that all batches of
    // the small plant belong to this reactor.
    EXPECT_EQ(hBatches->Count(), counts.batches);
    EXPECT_EQ(counts.runningBatches, 1);
    // The running batch is expected last in the list. It has no end yet, which shows as MaxUtc.
    const orvid::BatchInfo& running = (*hBatches)[hBatches->Count() - 1];
    EXPECT_EQ(running.end, historian::MaxUtc());
    EXPECT_LT(running.begin, historian::FromUnixMilliseconds(options.end));

    // The cleaning batch's name repeats, and the hint tells the runs apart.
    std::vector<orvid::BatchInfo> cleanings;
    for (std::int32_t i = 0; i < hBatches->Count(); ++i) {
        if ((*hBatches)[i].name == runtime::String(u"Reinigung R101")) cleanings.push_back((*hBatches)[i]);
    }
    // The lines below index 0 and 1, so the test must stop here when there are fewer than two
    // runs.
    ASSERT_GE(cleanings.size(), 2u);
    EXPECT_EQ(hReactor->GetBatchInfo(u"Reinigung R101", cleanings[1].begin).begin, cleanings[1].begin);
    // The hint is the very end of the first run, which must still select that run and not a later
    // one.
    EXPECT_EQ(hReactor->GetBatchInfo(u"Reinigung R101", cleanings[0].end).begin, cleanings[0].begin);

    // Yield is recorded for finished production batches only.
    const auto hYield = Tags(*hConnection, {"Zürich/Reaktor R101/Ausbeute"});
    auto hValues = runtime::NewArray<runtime::Object>(1);
    hConnection->ReadBatchData(hYield, hValues, u"R101-0001", historian::MinUtc());
    EXPECT_EQ((*hValues)[0].GetTypeCode(), runtime::TypeCode::Double);
    // A new array, so that the Double of the finished batch cannot be left in the slot that must
    // now be null.
    hValues = runtime::NewArray<runtime::Object>(1);
    hConnection->ReadBatchData(hYield, hValues, running.name, running.begin);
    EXPECT_TRUE((*hValues)[0].IsNull());
}

// The full plant: a week of minute samples for a few hundred tags.
TEST(HistorianGenerator, TheFullPlantHasAWeekOfMinuteSamples) {
    ScratchDirectory dir;
    const plant::PlantOptions options;
    const plant::WriteCounts counts = plant::GeneratePlant(dir.File("plant.db"), options);
    EXPECT_EQ(counts.tags, 300);
    EXPECT_EQ(counts.runningBatches, 1);
    const auto hConnection = OpenFixture(dir.File("plant.db"));
    EXPECT_EQ(FindNode(*hConnection, "Basel/Reaktor R201")->GetNumTags(), 9);
    const auto& tag =
        dynamic_cast<historian::TreeTag&>(*FindTag(*hConnection, "Zürich/Kühlwasser/Vorlauftemperatur"));
    // The statement is local to the lambda, so it is gone before the session is handed back.
    hConnection->Data().Within([&](historian::sqlite::ReadSession& rSession) {
        const auto summary = historian::sqlite::FileSummary::Read(rSession.File());
        EXPECT_EQ(summary.samples, counts.samples);
        // A day has 86,400,000 ms, so the first sample lies 604,800,000 ms before the last.
        EXPECT_EQ(summary.firstSample, options.end - 7 * 86'400'000);
        EXPECT_EQ(summary.lastSample, options.end);
        // A minute tag has a sample for every minute of the week, both ends included.
        historian::sqlite::Statement count = rSession.File().Prepare("SELECT count(*) FROM samples WHERE tag = ?1");
        count.BindInt64(1, tag.Info().id);
        // Within the lambda a failed ASSERT leaves only the lambda, not the whole test.
        ASSERT_TRUE(count.Step());
        // A week has 7 * 1440 = 10,080 minute steps, and counting both ends makes 10,081 samples.
        EXPECT_EQ(count.ColumnInt64(0), 7 * 1440 + 1);
    });
}

TEST(HistorianIsoTime, ReadsAndWritesUtcTimes) {
    const struct {
        const char* text;
        bool valid;
        // Compared only for valid texts; the zeros in the refused rows are fillers.
        std::int64_t milliseconds;
    } cases[] = {
        {"2026-12-01T00:00:00Z", true, 1'796'083'200'000},
        {"2026-12-01T00:00:00", true, 1'796'083'200'000},
        {"2026-12-01T00:00:00.5Z", true, 1'796'083'200'500},
        {"1969-12-31T23:59:59.999Z", true, -1},
        {"2024-02-29T12:00:00Z", true, 1'709'208'000'000},
        {"2026-02-29T12:00:00Z", false, 0},
        {"2026-12-01 00:00:00", false, 0},
        {"2026-12-01T24:00:00Z", false, 0},
        {"2026-12-01T00:00:00.Z", false, 0},
        {"2026-12-01T00:00:00+01:00", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        // Adds the text to each failure message, since all rows share the same checks.
        SCOPED_TRACE(c.text);
        std::int64_t milliseconds = 0;
        EXPECT_EQ(historian::ParseIsoMilliseconds(c.text, milliseconds), c.valid);
        if (c.valid) {
            EXPECT_EQ(milliseconds, c.milliseconds);
        }
    }
    EXPECT_EQ(historian::FormatIsoMilliseconds(1'709'208'000'123), "2024-02-29T12:00:00.123Z");
    // Instants before the epoch round down to the millisecond that holds them.
    EXPECT_EQ(historian::ToUnixMilliseconds(
                  runtime::DateTime(runtime::DateTime::UnixEpochTicks - 1, runtime::DateTimeKind::Utc)),
              -1);
    // The extreme counts are clamped to the ends of the time range instead of overflowing.
    EXPECT_EQ(historian::FromUnixMilliseconds(INT64_MAX), historian::MaxUtc());
    EXPECT_EQ(historian::FromUnixMilliseconds(INT64_MIN), historian::MinUtc());
}

}  // namespace
}  // namespace historian_test
