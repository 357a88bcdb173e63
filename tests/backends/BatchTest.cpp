// The support header comes first: it renames ::access before <unistd.h>.
#include "tests/backends/HistorianTestSupport.h"

#include "tests/backends/BackendSupport.h"

#include <string>
#include <vector>

#include "adapter/tools/generate-plant/HistorianWriter.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"

namespace historian_test {
namespace {

using runtime::Object;
using runtime::ObjectArray;

// Runs the batch reads against each backend over one fixture file, so that the backends must agree
// on which batch a name and hint select, what values and samples it yields, and which batches a
// time range lists. The node's reads look only among its own batches, while the connection's reads
// search by name across nodes. Each test opens its own connection, and its times are seconds
// passed through At.
class HistorianBatches : public ::testing::TestWithParam<Backend> {
protected:
    // The file must be written before Open, which reads it directly or loads it into a server
    // database.
    void SetUp() override {
        WriteFixture(path);
        hConnection = backend.Open(GetParam(), path);
        hReactor = FindNode(*hConnection, "Zürich/Reaktor R1");
    }

    // Names come in the order the node lists them, repeats included. A null list becomes the
    // single entry "null", so a test can tell it from an empty list, which would give an empty
    // vector.
    std::vector<std::string> Active(double fromSeconds, double toSeconds) {
        std::vector<std::string> names;
        const auto hList = hReactor->GetActiveBatches(At(fromSeconds), At(toSeconds));
        if (!hList) return {"null"};
        for (std::int32_t i = 0; i < hList->Count(); ++i) names.push_back((*hList)[i].name.ToUtf8());
        return names;
    }

    // Declaration order matters here: path is initialised from dir, and members are destroyed in
    // reverse, so the node and the connection are released before backend drops its database.
    ScratchDirectory dir;
    std::string path = dir.File("plant.db");
    BackendFixture backend;
    runtime::Ref<orvid::IConnection> hConnection;
    runtime::Ref<orvid::INode> hReactor;
};

// B-1 ran twice, [0 s, 100 s] and [300 s, 400 s].  The hint picks the one
// whose interval holds it, else the latest begun before it, else the earliest.
TEST_P(HistorianBatches, TheHintSelectsAmongBatchesOfOneName) {
    // The hints 100 and 400 show that an interval includes its end. 200 lies in the gap, so the
    // run begun at 0 wins although 300 is just as near; -50 precedes both runs and falls back to
    // the earliest, and 5000 follows both and takes the one begun at 300.
    const struct {
        double hint;
        double begin;
        double end;
    } cases[] = {{-50, 0, 100}, {0, 0, 100},     {50, 0, 100},    {100, 0, 100},
                 {200, 0, 100}, {300, 300, 400}, {400, 300, 400}, {5000, 300, 400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        const orvid::BatchInfo batch = hReactor->GetBatchInfo(u"B-1", At(c.hint));
        EXPECT_EQ(batch.name, runtime::String(u"B-1"));
        EXPECT_EQ(batch.begin, At(c.begin));
        EXPECT_EQ(batch.end, At(c.end));
        EXPECT_EQ(batch.begin.Kind(), runtime::DateTimeKind::Utc);
        EXPECT_EQ(batch.end.Kind(), runtime::DateTimeKind::Utc);
    }
}

TEST_P(HistorianBatches, ARunningBatchEndsAtTheMaximumDateTime) {
    // The hint 0 lies before the batch's begin at 500 and still finds it, as the earliest of its
    // name; 600 and 1e6 lie inside its open interval.
    for (double hint : {0.0, 600.0, 1e6}) {
        const orvid::BatchInfo batch = hReactor->GetBatchInfo(u"Lauf", At(hint));
        EXPECT_EQ(batch.begin, At(500));
        EXPECT_EQ(batch.end.Ticks(), runtime::DateTime::MaxTicks);
    }
}

// The node's message gives the node's path, while the connection's does not, since its search is
// not bound to one node.
TEST_P(HistorianBatches, AnUnknownNameRaisesNamingTheBatch) {
    try {
        hReactor->GetBatchInfo(u"X-9", At(0));
        ADD_FAILURE() << "found X-9";
    } catch (const runtime::ArgumentException& e) {
        EXPECT_STREQ(e.what(), "There is no batch named 'X-9' on the node 'Zürich/Reaktor R1'.");
    }
    // A node knows only its own batches.
    EXPECT_THROW(hReactor->GetBatchInfo(u"Kühlung Ä-1", At(0)), runtime::ArgumentException);
    auto hValues = runtime::NewArray<Object>(1);
    try {
        hConnection->ReadBatchData(Tags(*hConnection, {"Zürich/Reaktor R1/Ausbeute"}), hValues, u"X-9", At(0));
        ADD_FAILURE() << "read X-9";
    } catch (const runtime::ArgumentException& e) {
        EXPECT_STREQ(e.what(), "There is no batch named 'X-9'.");
    }
    auto hData = runtime::NewArray<runtime::Ref<ObjectArray>>(1);
    // An empty name is refused like an unknown one, and the output slot must still be unset after
    // the throw.
    EXPECT_THROW(hConnection->ReadDiscreteData(Tags(*hConnection, {"Zürich/Reaktor R1/Ausbeute"}), hData, u"", At(0)),
                 runtime::ArgumentException);
    EXPECT_FALSE((*hData)[0]);
}

// Values belong to one run of a batch, not to its name. The hint 350 selects the run [300 s, 400
// s], which recorded only the first tag, so the others must read null instead of keeping the first
// run's values.
TEST_P(HistorianBatches, BatchValuesAreTheRecordOfTheSelectedBatch) {
    const auto hTags = Tags(*hConnection, {"Zürich/Reaktor R1/Ausbeute", "Zürich/Reaktor R1/Phase",
                                           "Zürich/Reaktor R1/Zähler", "Zürich/Reaktor R1/Druck",
                                           "Zürich/Reaktor R1/Leer"});
    const struct {
        double hint;
        std::vector<std::string> values;
    } cases[] = {
        {50, {"Double 91.5", "String fertig", "Double 42", "Single 2", "null"}},
        {350, {"Double 93.25", "null", "null", "null", "null"}},
    };
    for (const auto& c : cases) {
        auto hValues = runtime::NewArray<Object>(5);
        hConnection->ReadBatchData(hTags, hValues, u"B-1", At(c.hint));
        for (std::int64_t t = 0; t < 5; ++t) EXPECT_EQ(Describe((*hValues)[t]), c.values[t]) << c.hint << ", " << t;
    }
    // The connection's reads find a batch on any node.
    auto hValues = runtime::NewArray<Object>(1);
    // The tags belong to the reactor but the batch to the cooling water node; only the lookup is
    // checked here, not the values.
    EXPECT_NO_THROW(hConnection->ReadBatchData(hTags, runtime::NewArray<Object>(5), u"Kühlung Ä-1", At(0)));
}

TEST_P(HistorianBatches, DiscreteDataIsEverySampleWithinTheBatchBothEndsIncluded) {
    // The samples overlap between batches on purpose: 20 falls in both B-1 and Rand, and 80 in
    // both Rand and Lauf, so a sample counts for each batch whose interval holds it.
    const auto hTags = Tags(*hConnection, {"Zürich/Reaktor R1/Temperatur", "Zürich/Reaktor R1/Phase",
                                           "Zürich/Reaktor R1/Leer", "Zürich/Kühlwasser/Prognose"});
    const struct {
        const char16_t* batch;
        double hint;
        std::vector<std::vector<std::string>> values;  // per tag
    } cases[] = {
        {u"B-1", 0, {{"Double 10", "Double 20"}, {"String Aufheizen", "String Kühlung läuft"}, {}, {}}},
        {u"B-1", 400, {{}, {}, {}, {}}},
        {u"Rand", 0, {{"Double 20", "Double 80"}, {"String Kühlung läuft"}, {}, {"Double 1"}}},
        // A running batch reaches to the maximum date-time, the end its
        // listing gives: the forecast a century on is in it, whatever the clock.
        {u"Lauf", 0, {{"Double 80"}, {}, {}, {"Double 1", "Double 2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(runtime::String(c.batch).ToUtf8() + " " + std::to_string(c.hint));
        auto hData = runtime::NewArray<runtime::Ref<ObjectArray>>(4);
        hConnection->ReadDiscreteData(hTags, hData, c.batch, At(c.hint));
        for (std::int64_t t = 0; t < 4; ++t) {
            // A tag without samples gets an empty array, not a null one; the assertion also guards
            // the dereference below.
            ASSERT_TRUE((*hData)[t]) << t;
            std::vector<std::string> got;
            for (const Object& value : *(*hData)[t]) got.push_back(Describe(value));
            EXPECT_EQ(got, c.values[static_cast<std::size_t>(t)]) << t;
        }
    }
}

// Both ends of the range count. The range 100 to 300 touches the first B-1 run at its end and the
// second at its begin, so the name is listed twice, with Rand between them by begin. When nothing
// overlaps, the result is a null list.
TEST_P(HistorianBatches, ActiveBatchesOverlapTheRangeAndComeByBegin) {
    EXPECT_EQ(Active(0, 0), (std::vector<std::string>{"B-1"}));
    EXPECT_EQ(Active(100, 300), (std::vector<std::string>{"B-1", "Rand", "B-1"}));
    EXPECT_EQ(Active(401, 450), (std::vector<std::string>{"Rand"}));
    EXPECT_EQ(Active(-100, 1e6), (std::vector<std::string>{"B-1", "Rand", "B-1", "Lauf"}));
    EXPECT_EQ(Active(1e6, 2e6), (std::vector<std::string>{"Lauf"}));
    EXPECT_EQ(Active(-100, -1), (std::vector<std::string>{"null"}));

    // A listed batch keeps its whole interval and is not clipped to the range asked for: the begin
    // stays 500 though the range starts at 1e6.
    const auto hList = hReactor->GetActiveBatches(At(1e6), At(2e6));
    EXPECT_EQ((*hList)[0].begin, At(500));
    EXPECT_EQ((*hList)[0].end.Ticks(), runtime::DateTime::MaxTicks);
    const auto hCooling = FindNode(*hConnection, "Zürich/Kühlwasser")->GetActiveBatches(At(0), At(1e6));
    ASSERT_TRUE(hCooling);
    ASSERT_EQ(hCooling->Count(), 1);
    EXPECT_EQ((*hCooling)[0].name, runtime::String(u"Kühlung Ä-1"));
    EXPECT_EQ((*hCooling)[0].end, At(150));
}

INSTANTIATE_TEST_SUITE_P(Backends, HistorianBatches, ::testing::ValuesIn(AllBackends()), BackendName);

// Batch names that a version 1 file or a foreign writer may hold: not
// well-formed UTF-8, or with a zero byte.  Every backend lists each by the
// name a host is given (each ill-formed sequence as U+FFFD, up to the first
// zero byte), selects by that name among all batches that it presents alike,
// and reads their values.
class HistorianBatchNames : public ::testing::TestWithParam<Backend> {
protected:
    // Writes a file of its own in place of the shared fixture. The commit has to come before Open,
    // so that the connection finds the rows.
    void SetUp() override {
        using namespace std::string_literals;
        plant::HistorianWriter w(path);
        const auto node = w.AddNode(std::nullopt, "Anlage");
        const auto amount = w.AddTag(node, "Menge", historian::TagValueType::Double);
        // Each batch's value is its begin in seconds.
        const auto add = [&](const std::string& name, double begin, double end) {
            // Times are stored in milliseconds from kT0: a begin of 300 is written as kT0 +
            // 300000, with the value 300 for the tag.
            w.AddBatchValue(w.AddBatch(node, name, kT0 + static_cast<std::int64_t>(begin * 1000),
                                       kT0 + static_cast<std::int64_t>(end * 1000)),
                            amount, begin);
        };
        add("Charge \xff 1", 0, 100);
        add("Charge \xff 1", 300, 400);
        add("Charge \xfe 1", 500, 600);  // other bytes, the same name
        // The s suffix keeps the zero byte and what follows it; a plain literal converted to
        // std::string would end at "Null".
        add("Null\0Rest"s, 700, 800);
        add("Null", 900, 1000);
        add("Nullpunkt", 1100, 1200);
        // Together with "Nullpunkt", this name begins like "Null" without equalling it, which
        // catches a lookup that matches by prefix.
        add("Null\x01", 1300, 1400);
        add("\xff", 1500, 1600);
        add("\xef\xbf\xbd", 1700, 1800);  // a U+FFFD stored as such
        // The name ends in a three-byte sequence cut short after two bytes, which is presented as
        // a single U+FFFD.
        add("K\xc3\xbchlung \xe2\x82", 1900, 2000);
        add("K\xc3\xbchlung", 2100, 2200);
        w.Commit();
        hConnection = backend.Open(GetParam(), path);
        hNode = FindNode(*hConnection, "Anlage");
    }

    ScratchDirectory dir;
    std::string path = dir.File("names.db");
    BackendFixture backend;
    runtime::Ref<orvid::IConnection> hConnection;
    runtime::Ref<orvid::INode> hNode;
};

TEST_P(HistorianBatchNames, AreListedAndSelectedAsAHostIsGivenThem) {
    const auto hList = hNode->GetActiveBatches(At(0), At(3000));
    ASSERT_TRUE(hList);
    std::vector<std::u16string> listed;
    // Compares UTF-16 units, so a replacement or control character must match exactly.
    for (std::int32_t i = 0; i < hList->Count(); ++i) listed.emplace_back((*hList)[i].name.Units());
    EXPECT_EQ(listed, (std::vector<std::u16string>{u"Charge \uFFFD 1", u"Charge \uFFFD 1", u"Charge \uFFFD 1", u"Null",
                                                   u"Null", u"Nullpunkt", u"Null\u0001", u"\uFFFD", u"\uFFFD",
                                                   u"Kühlung \uFFFD", u"Kühlung"}));

    // The hint selects among all batches of the presented name, whatever
    // bytes each holds; a name that only begins so is another batch's.
    const struct {
        std::u16string name;
        double hint;
        double begin;
    } cases[] = {
        {u"Charge \uFFFD 1", 50, 0},   {u"Charge \uFFFD 1", 450, 300}, {u"Charge \uFFFD 1", 550, 500},
        {u"Charge \uFFFD 1", -10, 0},  {u"Null", 750, 700},            {u"Null", 950, 900},
        {u"Null", 3000, 900},          {u"Nullpunkt", 750, 1100},      {u"Null\u0001", 0, 1300},
        {u"\uFFFD", 1550, 1500},       {u"\uFFFD", 1750, 1700},        {u"Kühlung \uFFFD", 0, 1900},
        {u"Kühlung", 0, 2100},
        // A name asked for with a zero character is the name up to it.
        {std::u16string(u"Null\0Rest", 9), 750, 700},
    };
    const auto hTags = Tags(*hConnection, {"Anlage/Menge"});
    for (const auto& c : cases) {
        const runtime::String name(c.name);
        SCOPED_TRACE(name.ToUtf8() + " at " + std::to_string(c.hint));
        const orvid::BatchInfo batch = hNode->GetBatchInfo(name, At(c.hint));
        EXPECT_EQ(batch.begin, At(c.begin));
        // Each batch written in SetUp lasts 100 seconds, so the end follows from the begin.
        EXPECT_EQ(batch.end, At(c.begin + 100));
        auto hValues = runtime::NewArray<Object>(1);
        hConnection->ReadBatchData(hTags, hValues, name, At(c.hint));
        // The value equals the begin, so it proves that the read chose the same batch as
        // GetBatchInfo: a begin of 700 must read "Double 700". The cast drops the decimals that
        // std::to_string would print for a double.
        EXPECT_EQ(Describe((*hValues)[0]), "Double " + std::to_string(static_cast<int>(c.begin)));
    }
    // Near misses: names cut off before an ill-formed byte or inside a word, a different control
    // character, two replacement characters where one is stored, and the empty name.
    for (const char16_t* absent : {u"Charge ", u"Nul", u"Null\u0002", u"K", u"\uFFFD\uFFFD", u""}) {
        EXPECT_THROW(hNode->GetBatchInfo(runtime::String(absent), At(0)), runtime::ArgumentException)
            << runtime::String(absent).ToUtf8();
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, HistorianBatchNames, ::testing::ValuesIn(AllBackends()), BackendName);

}  // namespace
}  // namespace historian_test
