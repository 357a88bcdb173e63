// The support header comes first: it renames ::access before <unistd.h>.
#include "tests/backends/HistorianTestSupport.h"

#include "tests/backends/BackendSupport.h"

#include <cstdlib>
#include <limits>
#include <map>

#include "adapter/sqlite/Database.h"
#include "adapter/sqlite/SampleReader.h"
#include "adapter/tools/generate-plant/HistorianWriter.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"

namespace historian_test {
namespace {

using runtime::Object;
using runtime::ObjectArray;

class HistorianReads : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        WriteFixture(path);
        hConnection = backend.Open(GetParam(), path);
    }

    // The values of the reactor's tags at times start + r * interval.
    runtime::Ref<orvid::ObjectArrayArray> History(runtime::DateTime start, std::int64_t intervalSeconds, int count) {
        auto hRows = runtime::NewArray<runtime::Ref<ObjectArray>>(count);
        for (auto& hRow : *hRows) hRow = runtime::NewArray<Object>(kReactorTags.size());
        hConnection->ReadHistoricalData(ReactorTags(), hRows, start, runtime::TimeSpan::FromSeconds(intervalSeconds));
        return hRows;
    }

    runtime::Ref<orvid::ITagArray> ReactorTags() {
        auto hTags = runtime::NewArray<runtime::Ref<orvid::ITag>>(kReactorTags.size());
        for (std::size_t i = 0; i < kReactorTags.size(); ++i) {
            (*hTags)[static_cast<std::int64_t>(i)] = FindTag(*hConnection, "Zürich/Reaktor R1/" + kReactorTags[i]);
        }
        return hTags;
    }

    const std::vector<std::string> kReactorTags{"Temperatur", "Druck", "Ventil", "Phase", "Zähler", "Leer"};
    ScratchDirectory dir;
    std::string path = dir.File("plant.db");
    BackendFixture backend;
    runtime::Ref<orvid::IConnection> hConnection;
};

TEST_P(HistorianReads, CurrentValueIsTheNewestSampleBoxedByTheTagsType) {
    auto hValues = runtime::NewArray<Object>(kReactorTags.size());
    hConnection->ReadCurrentData(ReactorTags(), hValues);
    const std::vector<std::string> expected{"Double 80", "Single 2.5", "Double 100",
                                            "String Kühlung läuft", "Double 15", "null"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Describe((*hValues)[static_cast<std::int64_t>(i)]), expected[i]) << kReactorTags[i];
    }
}

// A read of many tags takes another way through the file than a read of a few
// scattered ones; either way each slot holds its own tag's value, whatever
// the order of the tags, however often one is named, and whichever tags of
// the file the read leaves out.
TEST_P(HistorianReads, CurrentValuesDoNotDependOnTheOtherTagsOfTheRead) {
    const std::string reactor = "Zürich/Reaktor R1/";
    const std::string cooling = "Zürich/Kühlwasser/";
    const std::vector<std::vector<std::string>> reads{
        {"Leer", "Zähler", "Temperatur", "Zähler", "Druck", "Phase", "Ventil"},  // most of the tags, reordered
        {"Temperatur", "Prognose"},                                            // the first and the last tag
        {"Temperatur", "Temperatur", "Druck", "Phase", "Phase", "Zähler"},     // in the file's order, repeated
        {"Prognose", "Temperatur", "Prognose"},
        {"Ausbeute"},
        {},
    };
    const std::map<std::string, std::string> expected{
        {"Temperatur", "Double 80"}, {"Druck", "Single 2.5"}, {"Ventil", "Double 100"},
        {"Phase", "String Kühlung läuft"}, {"Zähler", "Double 15"}, {"Ausbeute", "null"}, {"Leer", "null"},
        {"Prognose", "Double 2"}};
    for (const auto& names : reads) {
        auto hTags = runtime::NewArray<runtime::Ref<orvid::ITag>>(static_cast<std::int64_t>(names.size()));
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string& node = names[i] == "Prognose" ? cooling : reactor;
            (*hTags)[static_cast<std::int64_t>(i)] = FindTag(*hConnection, node + names[i]);
        }
        auto hValues = runtime::NewArray<Object>(static_cast<std::int64_t>(names.size()));
        hConnection->ReadCurrentData(hTags, hValues);
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(Describe((*hValues)[static_cast<std::int64_t>(i)]), expected.at(names[i])) << names[i];
        }
    }
}

// Integer samples are boxed as doubles, which a host takes as float cells;
// they are exact up to 2^53 and rounded to the nearest double beyond.
TEST_P(HistorianReads, IntegerSamplesAreBoxedAsExactDoubles) {
    const struct {
        const char* stored;
        double boxed;
    } cases[] = {
        {"9007199254740992", 9007199254740992.0},   // 2^53
        {"-9007199254740992", -9007199254740992.0},
        {"9007199254740993", 9007199254740992.0},   // 2^53 + 1: ties to even
        {"9223372036854775807", 9223372036854775808.0},
        {"-7", -7.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        hConnection->Dispose();
        historian::sqlite::Database::OpenForWriting(path).Execute(
            ("UPDATE samples SET value = " + std::string(c.stored) +
             " WHERE tag = (SELECT id FROM tags WHERE name = 'Zähler')").c_str());
        hConnection = backend.Open(GetParam(), path);
        const auto hCurrent = Tags(*hConnection, {"Zürich/Reaktor R1/Zähler"});
        auto hValues = runtime::NewArray<Object>(1);
        hConnection->ReadCurrentData(hCurrent, hValues);
        ASSERT_EQ((*hValues)[0].GetTypeCode(), runtime::TypeCode::Double);
        EXPECT_EQ((*hValues)[0].UnboxDouble(), c.boxed);
    }
}

TEST_P(HistorianReads, UpdateTimeIsTheNewestSampleTimeInUtcOrTheMinimum) {
    const auto hTemperature = FindTag(*hConnection, "Zürich/Reaktor R1/Temperatur");
    EXPECT_EQ(hTemperature->GetUpdateTime(), At(660));
    EXPECT_EQ(hTemperature->GetUpdateTime().Kind(), runtime::DateTimeKind::Utc);
    const runtime::DateTime never = FindTag(*hConnection, "Zürich/Reaktor R1/Leer")->GetUpdateTime();
    EXPECT_EQ(never.Ticks(), runtime::DateTime::MinTicks);
    // The name holds a slash, so the tag is taken by its index.
    EXPECT_EQ(FindNode(*hConnection, "Zürich/Kühlwasser")->GetTag(0)->GetUpdateTime(), At(30));
}

// One read over observations from before the first sample to after the last:
// Temperatur interpolates across its gap from 60 s to 660 s and holds after
// it; Ventil (step), Phase (string) and Zähler (integer) hold their latest
// value; Druck (float) interpolates as a single; Leer has nothing.
TEST_P(HistorianReads, HistoricalValuesAcrossGapsStepsAndTheEnds) {
    const auto hRows = History(At(-30), 30, 25);  // -30 s, 0 s, 30 s, ..., 690 s
    const struct {
        int second;
        std::vector<std::string> values;  // in the order of kReactorTags
    } expected[] = {
        {-30, {"null", "null", "null", "null", "null", "null"}},
        {0, {"Double 10", "Single 1.5", "Double 0", "String Aufheizen", "Double 5", "null"}},
        {30, {"Double 15", "Single 2.5", "Double 0", "String Aufheizen", "Double 5", "null"}},
        {60, {"Double 20", "Single 2.5", "Double 100", "String Kühlung läuft", "Double 15", "null"}},
        {360, {"Double 50", "Single 2.5", "Double 100", "String Kühlung läuft", "Double 15", "null"}},
        {630, {"Double 77", "Single 2.5", "Double 100", "String Kühlung läuft", "Double 15", "null"}},
        {660, {"Double 80", "Single 2.5", "Double 100", "String Kühlung läuft", "Double 15", "null"}},
        {690, {"Double 80", "Single 2.5", "Double 100", "String Kühlung läuft", "Double 15", "null"}},
    };
    for (const auto& e : expected) {
        const ObjectArray& row = *(*hRows)[(e.second + 30) / 30];
        for (std::size_t t = 0; t < e.values.size(); ++t) {
            EXPECT_EQ(Describe(row[static_cast<std::int64_t>(t)]), e.values[t]) << e.second << " s, " << kReactorTags[t];
        }
    }
}

TEST_P(HistorianReads, InterpolationBetweenTwoSamplesKeepsTheTagsType) {
    const auto hRows = History(At(5), 0, 2);  // halfway between 1.5 @0 s and 2.5 @10 s
    for (const auto& hRow : *hRows) {
        EXPECT_EQ((*hRow)[1].GetTypeCode(), runtime::TypeCode::Single);
        EXPECT_FLOAT_EQ((*hRow)[1].UnboxSingle(), 2.0f);
        EXPECT_DOUBLE_EQ((*hRow)[0].UnboxDouble(), 10.0 + 10.0 * 5 / 60);
    }
}

TEST_P(HistorianReads, ObservationsBetweenMillisecondsAndBackwardsInTime) {
    // 59.9995 s lies before the sample at 60 s, however the time is rounded.
    auto hRows = runtime::NewArray<runtime::Ref<ObjectArray>>(1);
    (*hRows)[0] = runtime::NewArray<Object>(kReactorTags.size());
    const runtime::DateTime justBefore(At(60).Ticks() - 5'000, runtime::DateTimeKind::Utc);
    hConnection->ReadHistoricalData(ReactorTags(), hRows, justBefore, runtime::TimeSpan(0));
    EXPECT_EQ(Describe((*(*hRows)[0])[2]), "Double 0");
    EXPECT_NEAR((*(*hRows)[0])[0].UnboxDouble(), 20.0, 1e-3);

    // A negative spacing walks back in time: rows 0, 1, 2 are 60 s, 30 s, 0 s.
    const auto hBack = History(At(60), -30, 3);
    EXPECT_EQ(Describe((*(*hBack)[0])[0]), "Double 20");
    EXPECT_EQ(Describe((*(*hBack)[1])[0]), "Double 15");
    EXPECT_EQ(Describe((*(*hBack)[2])[0]), "Double 10");
    EXPECT_EQ(Describe((*(*hBack)[1])[2]), "Double 0");
}

TEST_P(HistorianReads, ARowLeftNullGetsOneOfItsOwnAndAShortRowRaisesBeforeAnythingIsWritten) {
    auto hRows = runtime::NewArray<runtime::Ref<ObjectArray>>(2);
    (*hRows)[1] = runtime::NewArray<Object>(kReactorTags.size());
    hConnection->ReadHistoricalData(ReactorTags(), hRows, At(60), runtime::TimeSpan(0));
    ASSERT_TRUE((*hRows)[0]);
    EXPECT_EQ((*hRows)[0]->Length(), static_cast<std::int32_t>(kReactorTags.size()));
    EXPECT_EQ(Describe((*(*hRows)[0])[3]), "String Kühlung läuft");

    // The rows are checked before anything is written: none is half filled.
    (*hRows)[0] = runtime::NewArray<Object>(kReactorTags.size());
    (*hRows)[1] = runtime::NewArray<Object>(2);
    EXPECT_THROW(hConnection->ReadHistoricalData(ReactorTags(), hRows, At(60), runtime::TimeSpan(0)),
                 runtime::IndexOutOfRangeException);
    for (const auto& hRow : *hRows) {
        for (const Object& slot : *hRow) EXPECT_TRUE(slot.IsNull());
    }
}

// Start times are read by their kind: a local time in a pinned zone.
TEST_P(HistorianReads, LocalStartTimesAreConvertedToUtc) {
    const testplatform::ZonePin zone("CET-1CEST,M3.5.0,M10.5.0/3");
    if (!zone.Pinned()) GTEST_SKIP() << zone.Reason();
    const runtime::DateTime local(At(30).Ticks() + 3'600 * runtime::TimeSpan::TicksPerSecond,
                                  runtime::DateTimeKind::Local);
    const auto hRows = History(local, 0, 1);
    EXPECT_EQ(Describe((*(*hRows)[0])[0]), "Double 15");
}

TEST(HistorianObservationSeries, TimesBeyondTheRangeOfDateTimesAreHeldAtItsEnds) {
    constexpr std::int64_t kMax = runtime::DateTime::MaxTicks - runtime::DateTime::UnixEpochTicks;
    constexpr std::int64_t kMin = -runtime::DateTime::UnixEpochTicks;
    const std::int64_t day = runtime::TimeSpan::TicksPerDay;
    const historian::ObservationSeries forward(0, 3'000'000 * day, 3);
    EXPECT_EQ(forward.UnixTicksAt(0), 0);
    EXPECT_EQ(forward.UnixTicksAt(2), kMax);
    EXPECT_EQ(historian::ObservationSeries(0, INT64_MAX, 3).UnixTicksAt(2), kMax);
    const historian::ObservationSeries backward(0, -1'000'000 * day, 3);
    EXPECT_EQ(backward.UnixTicksAt(2), kMin);
    EXPECT_EQ(backward.IndexInTimeOrder(0), 2);
}

TEST_P(HistorianReads, NamesAndTextsRoundTripBeyondAscii) {
    const auto hNode = FindNode(*hConnection, "Zürich/Kühlwasser");
    EXPECT_EQ(hNode->GetName(), runtime::String(u"Kühlwasser"));
    EXPECT_EQ(hNode->GetTag(0)->GetName(), runtime::String(u"Durchfluss m³/h"));
    // U+1F321 is a surrogate pair in UTF-16.
    EXPECT_EQ(hNode->GetTag(1)->GetName(), runtime::String(u"Sensor \U0001F321"));
    auto hValues = runtime::NewArray<Object>(1);
    hConnection->ReadCurrentData(Tags(*hConnection, {"Zürich/Reaktor R1/Phase"}), hValues);
    EXPECT_EQ((*hValues)[0].UnboxString(), runtime::String(u"Kühlung läuft"));
    EXPECT_EQ(hNode->GetBatchInfo(u"Kühlung Ä-1", At(0)).begin, At(50));
}

INSTANTIATE_TEST_SUITE_P(Backends, HistorianReads, ::testing::ValuesIn(AllBackends()), BackendName);

// Numbers at the edges of their types: interpolation between the largest
// doubles of opposite signs does not overflow and meets both samples exactly,
// and float tags round to the nearest single as a double cell would.
TEST(HistorianEdgeNumbers, InterpolationCannotOverflowAndFloatTagsRoundToNearest) {
    ScratchDirectory dir;
    const std::string path = dir.File("edges.db");
    {
        plant::HistorianWriter w(path);
        const auto node = w.AddNode(std::nullopt, "Rand");
        const auto opposite = w.AddTag(node, "Gegensätze", historian::TagValueType::Double);
        w.AddSample(opposite, kT0, 1.7e308);
        w.AddSample(opposite, kT0 + 60'000, -1.7e308);
        const auto large = w.AddTag(node, "Groß", historian::TagValueType::Double);
        w.AddSample(large, kT0, 1e308);
        w.AddSample(large, kT0 + 60'000, 1.7e308);
        const auto single = w.AddTag(node, "Einzel", historian::TagValueType::Float);
        w.AddSample(single, kT0, 3.4028235e38);  // the shortest decimal of the largest single
        w.AddSample(single, kT0 + 60'000, 3.5e38);
        w.AddSample(single, kT0 + 120'000, 0.1);
        w.Commit();
    }
    const auto hConnection = OpenFixture(path);
    const auto hTags = Tags(*hConnection, {"Rand/Gegensätze", "Rand/Groß", "Rand/Einzel"});
    auto hRows = runtime::NewArray<runtime::Ref<ObjectArray>>(9);
    hConnection->ReadHistoricalData(hTags, hRows, At(0), runtime::TimeSpan::FromSeconds(15));
    const auto at = [&](int row, int column) { return (*(*hRows)[row])[column]; };
    EXPECT_EQ(at(0, 0).UnboxDouble(), 1.7e308);
    EXPECT_DOUBLE_EQ(at(1, 0).UnboxDouble(), 0.85e308);
    EXPECT_EQ(at(2, 0).UnboxDouble(), 0.0);
    EXPECT_DOUBLE_EQ(at(3, 0).UnboxDouble(), -0.85e308);
    EXPECT_EQ(at(4, 0).UnboxDouble(), -1.7e308);
    EXPECT_DOUBLE_EQ(at(2, 1).UnboxDouble(), 1.35e308);
    EXPECT_EQ(at(4, 1).UnboxDouble(), 1.7e308);

    const float largest = std::numeric_limits<float>::max();
    EXPECT_EQ(at(0, 2).UnboxSingle(), largest);
    // Beyond half a unit above the largest single the nearest is infinity.
    EXPECT_EQ(at(4, 2).UnboxSingle(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(at(8, 2).UnboxSingle(), 0.1f);
}

}  // namespace
}  // namespace historian_test
