// A scenario connection through the access interface: its answers, the faults
// as they fire, and what it refuses.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "adapter/core/HistorianTime.h"
#include "adapter/scenario/ScenarioConnection.h"

namespace {

namespace fs = std::filesystem;
using runtime::Ref;
using runtime::TypeCode;

// Milliseconds since the Unix epoch: "2026-12-01T00:00:00Z" gives 1796083200000. A text that does
// not parse is reported as a failure with the text itself. The check is an EXPECT because a fatal
// ASSERT cannot stand in a function that returns a value.
std::int64_t Ms(const char* iso) {
    std::int64_t ms = 0;
    EXPECT_TRUE(historian::ParseIsoMilliseconds(iso, ms)) << iso;
    return ms;
}
runtime::DateTime At(const char* iso) { return historian::FromUnixMilliseconds(Ms(iso)); }

// The plant of most tests: a node with three tags and two batches.
const char* const kTree = R"("now": "2026-12-01T00:00:00Z",
  "nodes": [{"name": "A", "nodes": [{"name": "U"}], "tags": [
      {"name": "X", "type": "double", "value": 1.5, "updated": "2026-11-30T12:00:00Z",
       "history": {"samples": [["2026-11-30T00:00:00Z", 0], ["2026-11-30T10:00:00Z", 10]]}},
      {"name": "Y", "type": "string", "value": "y", "history": {"steps": [["2026-11-30T00:00:00Z", "s"]]}},
      {"name": "Z", "type": "float"}],
    "batches": [
      {"name": "B", "begin": "2026-11-30T00:00:00Z", "end": "2026-11-30T02:00:00Z", "values": {"X": 7}},
      {"name": "B", "begin": "2026-11-30T05:00:00Z", "end": "2026-11-30T06:00:00Z", "values": {"X": 8}},
      {"name": "R", "begin": "2026-11-30T09:00:00Z"}]}])";

// Gives each test a directory of its own for its scenario file and log, and helpers that build the
// arrays a read fills in. The connections are locals of the test body, so they are released before
// the destructor deletes the directory.
class ScenarioConnectionTest : public ::testing::Test {
protected:
    ScenarioConnectionTest() {
        static std::atomic<int> s_count{0};
        // The counter keeps tests of one process apart, and the number from random_device keeps
        // apart processes that run at the same time. The seed alone would do neither, since it can
        // be equal in both cases.
        m_directory = fs::temp_directory_path() /
                      ("scenario-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                       std::to_string(std::random_device()()) + "-" + std::to_string(s_count++));
        fs::create_directories(m_directory);
    }
    ~ScenarioConnectionTest() override { fs::remove_all(m_directory); }

    std::string Write(const std::string& name, const std::string& text) const {
        const std::string path = (m_directory / name).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a caller can open the path. Binary mode keeps line ends as they were given.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string LogPath() const { return (m_directory / "log.txt").string(); }
    // `faults` is the inside of a JSON list: objects separated by commas, or empty for no faults.
    // kTree has no outer braces, so that the "faults" key can be joined to it here. Each call
    // overwrites the same s.json and names the same log, so two connections of one test share that
    // log.
    Ref<historian::scenario::ScenarioConnection> Open(const std::string& faults) const {
        const std::string file = Write("s.json", std::string("{") + kTree + ", \"faults\": [" + faults + "]}");
        return historian::scenario::ScenarioConnection::Open(
            runtime::String::FromUtf8("Backend=Scenario;File=" + file + ";Log=" + LogPath()));
    }
    // Reads the file afresh on each call, so a test can compare the log before and after a step. A
    // log that does not exist yet reads as an empty string.
    std::string Log() const {
        std::ifstream file(LogPath());
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // The enumerator starts before the first node, so MoveNext must come before Current. Neither
    // GetName nor a count is called here, which leaves the call numbers of faults on those
    // operations to the test.
    static Ref<orvid::INode> Top(orvid::IConnection& connection) {
        auto hEnumerator = connection.Nodes()->GetEnumerator();
        EXPECT_TRUE(hEnumerator->MoveNext());
        return hEnumerator->Current();
    }
    // The tags A/X, A/Y, A/Z, as many as asked.
    static Ref<orvid::ITagArray> Tags(orvid::IConnection& connection, std::vector<int> indexes) {
        // The walk starts at the connection's Nodes() each time, which throws once the connection
        // is disposed. A test that reads after Dispose must therefore fetch its tags beforehand.
        // An index may occur twice and then fills two slots.
        const auto hNode = Top(connection);
        auto hTags = runtime::NewArray<Ref<orvid::ITag>>(static_cast<std::int64_t>(indexes.size()));
        for (std::size_t i = 0; i < indexes.size(); ++i) (*hTags)[static_cast<std::int64_t>(i)] = hNode->GetTag(indexes[i]);
        return hTags;
    }
    static Ref<runtime::ObjectArray> Current(orvid::IConnection& connection, std::vector<int> indexes) {
        auto hValues = runtime::NewArray<runtime::Object>(static_cast<std::int64_t>(indexes.size()));
        connection.ReadCurrentData(Tags(connection, indexes), hValues);
        return hValues;
    }
    // The caller provides the rows, each with one slot per tag, and the read fills them. Row r
    // stands for 2026-11-30T00:00:00Z plus r hours, so X, which climbs from 0 to 10 in ten hours,
    // has the value r in row r. A fault may put a null or a shorter array in place of a row.
    static Ref<orvid::ObjectArrayArray> History(orvid::IConnection& connection, std::vector<int> indexes, int rows) {
        auto hRows = runtime::NewArray<Ref<runtime::ObjectArray>>(rows);
        for (auto& hRow : *hRows) hRow = runtime::NewArray<runtime::Object>(static_cast<std::int64_t>(indexes.size()));
        connection.ReadHistoricalData(Tags(connection, indexes), hRows, At("2026-11-30T00:00:00Z"),
                                      runtime::TimeSpan::FromSeconds(3600));
        return hRows;
    }
    static Ref<orvid::ObjectArrayArray> Discrete(orvid::IConnection& connection, std::vector<int> indexes,
                                                 const char16_t* batch, const char* hint) {
        // Only the outer array is made here, one entry per tag. The read supplies the inner
        // arrays, because their lengths depend on how many samples of each tag fall within the
        // batch.
        auto hData = runtime::NewArray<Ref<runtime::ObjectArray>>(static_cast<std::int64_t>(indexes.size()));
        connection.ReadDiscreteData(Tags(connection, indexes), hData, runtime::String(batch), At(hint));
        return hData;
    }

    fs::path m_directory;
};

// Turns a refusal into a text that EXPECT_EQ can compare. A call that does not throw yields a text
// of its own, so the comparison fails readably. Exceptions of other kinds pass through and fail
// the test.
std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const runtime::Exception& e) {
        return e.Message().ToUtf8();
    }
    return "(no exception)";
}

TEST_F(ScenarioConnectionTest, AnswersFromTheScenarioWithTheClockAtItsNow) {
    const auto hConnection = Open("");
    EXPECT_EQ(hConnection->CurrentTime(), At("2026-12-01T00:00:00Z"));
    const auto hNode = Top(*hConnection);
    EXPECT_EQ(hNode->GetName().ToUtf8(), "A");
    EXPECT_EQ(hNode->GetNumNodes(), 1);
    EXPECT_EQ(hNode->GetNumTags(), 3);
    // The three tags have the indexes 0 to 2, so 3 is the first one out of range.
    EXPECT_THROW(hNode->GetTag(3), runtime::ArgumentOutOfRangeException);
    EXPECT_EQ(hNode->GetTag(0)->GetUpdateTime(), At("2026-11-30T12:00:00Z"));
    // Y has no "updated" in the tree, which reads as the earliest time and not as an error.
    EXPECT_EQ(hNode->GetTag(1)->GetUpdateTime(), historian::MinUtc());

    const auto hCurrent = Current(*hConnection, {0, 1, 2});
    EXPECT_EQ((*hCurrent)[0].UnboxDouble(), 1.5);
    EXPECT_EQ((*hCurrent)[1].UnboxString().ToUtf8(), "y");
    // Z is declared with a type but without a value, so its slot is null.
    EXPECT_TRUE((*hCurrent)[2].IsNull());

    const auto hRows = History(*hConnection, {0, 1}, 3);
    // Row 1 is 01:00, between the samples 0 at 00:00 and 10 at 10:00: 0 + 10 * 1/10 = 1. Samples
    // are interpolated, whereas Y's step below holds "s" from 00:00 onwards.
    EXPECT_EQ((*(*hRows)[1])[0].UnboxDouble(), 1);
    EXPECT_EQ((*(*hRows)[2])[1].UnboxString().ToUtf8(), "s");
}

TEST_F(ScenarioConnectionTest, SelectsBatchesAsTheHistorianDoes) {
    const auto hConnection = Open("");
    const auto hNode = Top(*hConnection);
    // X is 7 in the first batch B and 8 in the second, so the value read tells which of the two
    // the hint selected.
    const auto batchValue = [&](const char* hint) {
        auto hValues = runtime::NewArray<runtime::Object>(1);
        hConnection->ReadBatchData(Tags(*hConnection, {0}), hValues, runtime::String(u"B"), At(hint));
        return (*hValues)[0].UnboxDouble();
    };
    EXPECT_EQ(batchValue("2026-11-30T01:00:00Z"), 7);  // the batch that holds the hint
    EXPECT_EQ(batchValue("2026-11-30T04:00:00Z"), 7);  // the latest begun before it
    EXPECT_EQ(batchValue("2026-11-29T00:00:00Z"), 7);  // the earliest
    // Both batches have begun before this hint and neither holds it, so the later one, begun at
    // 05:00, is taken.
    EXPECT_EQ(batchValue("2026-12-30T00:00:00Z"), 8);
    EXPECT_EQ(MessageOf([&] { hNode->GetBatchInfo(runtime::String(u"Q"), At("2026-11-30T01:00:00Z")); }),
              "There is no batch named 'Q' on the node 'A'.");
    // The same unknown name, but asked through a read of tags instead of through a node, so the
    // message names no node.
    EXPECT_EQ(MessageOf([&] {
                  hConnection->ReadBatchData(Tags(*hConnection, {0}), runtime::NewArray<runtime::Object>(1),
                                             runtime::String(u"Q"), At("2026-11-30T01:00:00Z"));
              }),
              "There is no batch named 'Q'.");

    // R is found although the hint lies eight hours before its begin at 09:00, because it is the
    // earliest batch of that name. It has no "end" in the tree, which is reported as the latest
    // time.
    const orvid::BatchInfo running = hNode->GetBatchInfo(runtime::String(u"R"), At("2026-11-30T01:00:00Z"));
    EXPECT_EQ(running.begin, At("2026-11-30T09:00:00Z"));
    EXPECT_EQ(running.end, historian::MaxUtc());
    // The window touches the first B only at its end, 02:00, and the second only at its begin,
    // 05:00.
    const auto hActive = hNode->GetActiveBatches(At("2026-11-30T02:00:00Z"), At("2026-11-30T05:00:00Z"));
    ASSERT_TRUE(hActive);
    EXPECT_EQ(hActive->Count(), 2);  // both ends included
    // This window lies in the gap between the two B batches and before R. The answer is a null
    // reference, not an empty list.
    EXPECT_FALSE(hNode->GetActiveBatches(At("2026-11-30T03:00:00Z"), At("2026-11-30T04:00:00Z")));
    // A running batch's discrete data end at the scenario's now.
    const auto hData = Discrete(*hConnection, {0, 2}, u"R", "2026-11-30T09:00:00Z");
    // R runs from 09:00, so of X's two samples only the one at 10:00 belongs to it.
    ASSERT_EQ((*hData)[0]->Length(), 1);
    EXPECT_EQ((*(*hData)[0])[0].UnboxDouble(), 10);
    // Z has no history: its entry is an array of length 0, not null.
    EXPECT_EQ((*hData)[1]->Length(), 0);
}

TEST_F(ScenarioConnectionTest, AFaultFiresOnTheCallItNamesOrOnEveryCall) {
    const auto hConnection = Open(R"({"operation": "GetName", "node": "A", "call": 2, "raise": "second"},
                                     {"operation": "GetNumTags", "node": "A", "raise": "always"},
                                     {"operation": "CurrentTime", "call": 1, "raise": "at once"})");
    const auto hNode = Top(*hConnection);
    // Calls count from 1. This is call 1 and passes, the next is call 2 and raises, and the third
    // passes again, since a fault with a call number fires on that call alone.
    EXPECT_EQ(hNode->GetName().ToUtf8(), "A");
    EXPECT_EQ(MessageOf([&] { hNode->GetName(); }), "second");
    EXPECT_EQ(hNode->GetName().ToUtf8(), "A");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(MessageOf([&] { hNode->GetNumTags(); }), "always");
    EXPECT_THROW(hConnection->CurrentTime(), runtime::InvalidOperationException);
    EXPECT_EQ(hConnection->CurrentTime(), At("2026-12-01T00:00:00Z"));
    // The node below counts apart: its GetName has no fault.
    EXPECT_EQ(hNode->GetNode(0)->GetName().ToUtf8(), "U");
}

TEST_F(ScenarioConnectionTest, AReadFaultCountsOnlyTheReadsThatIncludeItsTag) {
    const auto hConnection = Open(R"({"operation": "ReadCurrentData", "tag": "A/Y", "call": 2, "raise": "Y again"})");
    // This read lacks Y and leaves the fault's count at 0. The next line makes it 1 although Y is
    // in it twice, the one after leaves it at 1, and the read of X and Y together is call 2.
    Current(*hConnection, {0});
    Current(*hConnection, {1, 1});  // one read, one call
    Current(*hConnection, {0});
    EXPECT_EQ(MessageOf([&] { Current(*hConnection, {0, 1}); }), "Y again");
    Current(*hConnection, {1});
}

TEST_F(ScenarioConnectionTest, HandsBackValuesOfEveryRuntimeTypeForTheTagItNames) {
    const auto hConnection = Open(R"(
        {"operation": "ReadCurrentData", "tag": "A/X", "value": {"Int32": -7}},
        {"operation": "ReadCurrentData", "tag": "A/Z", "value": {"Array": [{"Boolean": true}, null]}},
        {"operation": "ReadBatchData", "tag": "A/X", "value": {"Decimal": "-12.50"}},
        {"operation": "ReadHistoricalData", "tag": "A/Y", "row": 1, "value": {"DateTime": "2026-11-30T00:00:00Z"}},
        {"operation": "ReadDiscreteData", "tag": "A/X", "value": {"Int64": 5}})");
    const auto hCurrent = Current(*hConnection, {0, 1, 2, 0});
    EXPECT_EQ((*hCurrent)[0].UnboxInt32(), -7);
    EXPECT_EQ((*hCurrent)[3].UnboxInt32(), -7);  // every slot of the tag
    // No fault names Y for this operation, so it keeps the scenario's own value amid the replaced
    // ones.
    EXPECT_EQ((*hCurrent)[1].UnboxString().ToUtf8(), "y");
    // Z is declared as a float and still hands back an array: a fault's value is not held to the
    // type of its tag.
    const auto hArray = (*hCurrent)[2].UnboxArray();
    ASSERT_EQ(hArray->Length(), 2);
    EXPECT_EQ((*hArray)[0].GetTypeCode(), TypeCode::Boolean);
    EXPECT_TRUE((*hArray)[1].IsNull());

    auto hValues = runtime::NewArray<runtime::Object>(1);
    hConnection->ReadBatchData(Tags(*hConnection, {0}), hValues, runtime::String(u"B"), At("2026-11-30T01:00:00Z"));
    EXPECT_EQ((*hValues)[0].GetTypeCode(), TypeCode::Decimal);

    const auto hRows = History(*hConnection, {0, 1}, 3);
    // The fault names row 1 and the tag Y, so Y in row 0 and X in row 1 must keep their own types.
    EXPECT_EQ((*(*hRows)[0])[1].GetTypeCode(), TypeCode::String);
    EXPECT_EQ((*(*hRows)[1])[1].GetTypeCode(), TypeCode::DateTime);
    EXPECT_EQ((*(*hRows)[1])[0].GetTypeCode(), TypeCode::Double);

    const auto hData = Discrete(*hConnection, {0}, u"B", "2026-11-30T01:00:00Z");
    ASSERT_EQ((*hData)[0]->Length(), 1);  // the sample at the batch's begin
    EXPECT_EQ((*(*hData)[0])[0].UnboxInt64(), 5);
}

TEST_F(ScenarioConnectionTest, ReplacesNullsAndShortensRows) {
    const auto hConnection = Open(R"(
        {"operation": "ReadHistoricalData", "row": 0, "replaceRow": ["r", 2]},
        {"operation": "ReadHistoricalData", "row": 1, "nullRow": true},
        {"operation": "ReadHistoricalData", "tag": "A/Z", "row": 2, "shortRow": 1},
        {"operation": "ReadDiscreteData", "tag": "A/X", "nullRow": true},
        {"operation": "ReadDiscreteData", "tag": "A/Y", "replaceRow": [{"Single": 1.5}]})");
    const auto hRows = History(*hConnection, {0, 1}, 3);
    EXPECT_EQ((*(*hRows)[0])[0].UnboxString().ToUtf8(), "r");
    // A bare JSON number in a replaced row arrives as a Double; other numeric types need the form
    // with a type name, such as {"Single": 1.5}.
    EXPECT_EQ((*(*hRows)[0])[1].UnboxDouble(), 2);
    EXPECT_FALSE((*hRows)[1]);
    EXPECT_EQ((*hRows)[2]->Length(), 2);  // the short row's fault names Z, which this read lacks

    // With Z among the tags the third fault applies. Row 2 shrinks to one slot, which holds X at
    // 02:00, that is 2.
    const auto hShort = History(*hConnection, {0, 2}, 3);
    EXPECT_EQ((*hShort)[2]->Length(), 1);
    EXPECT_EQ((*(*hShort)[2])[0].UnboxDouble(), 2);

    const auto hData = Discrete(*hConnection, {0, 1}, u"B", "2026-11-30T01:00:00Z");
    // In discrete data a row belongs to a tag, not to a time, so nullRow takes away the whole
    // entry of X and leaves Y's to its own fault.
    EXPECT_FALSE((*hData)[0]);
    ASSERT_EQ((*hData)[1]->Length(), 1);
    EXPECT_EQ((*(*hData)[1])[0].UnboxSingle(), 1.5f);
}

TEST_F(ScenarioConnectionTest, ARowFaultPastTheLastRowOfAReadChangesNothing) {
    // A read of three rows has the rows 0 to 2. The faults name the first row past the end and the
    // largest 32-bit integer, so both edges of the range check are met.
    const auto hConnection = Open(R"({"operation": "ReadHistoricalData", "row": 2147483647, "nullRow": true},
                                     {"operation": "ReadHistoricalData", "row": 3, "replaceRow": [1, 2]})");
    const auto hRows = History(*hConnection, {0, 1}, 3);
    for (const auto& hRow : *hRows) {
        ASSERT_TRUE(hRow);
        EXPECT_EQ(hRow->Length(), 2);
    }
    EXPECT_EQ((*(*hRows)[2])[0].UnboxDouble(), 2);
}

TEST_F(ScenarioConnectionTest, HandsBackNamesCountsTimesAndBatchListsOfItsOwn) {
    const auto hConnection = Open(R"(
        {"operation": "GetName", "node": "A", "call": 1, "returns": null},
        {"operation": "GetName", "tag": "A/Y", "returns": "anders"},
        {"operation": "GetNumNodes", "node": "A", "returns": -1},
        {"operation": "GetNumTags", "node": "A", "returns": 5},
        {"operation": "CurrentTime", "returns": "max"},
        {"operation": "GetUpdateTime", "tag": "A/X", "returns": "2027-01-01T00:00:00Z"},
        {"operation": "GetActiveBatches", "node": "A", "returns": null})");
    const auto hNode = Top(*hConnection);
    EXPECT_TRUE(hNode->GetName().IsNull());
    EXPECT_EQ(hNode->GetName().ToUtf8(), "A");
    EXPECT_EQ(hNode->GetNumNodes(), -1);
    EXPECT_EQ(hNode->GetNumTags(), 5);
    EXPECT_THROW(hNode->GetTag(3), runtime::ArgumentOutOfRangeException);  // the count was not the truth
    EXPECT_EQ(hNode->GetTag(1)->GetName().ToUtf8(), "anders");
    EXPECT_EQ(hNode->GetTag(0)->GetUpdateTime(), At("2027-01-01T00:00:00Z"));
    EXPECT_EQ(hConnection->CurrentTime(), historian::MaxUtc());
    // The window covers the three batches of the node, so the null comes from the fault and not
    // from an empty result.
    EXPECT_FALSE(hNode->GetActiveBatches(At("2026-11-30T00:00:00Z"), At("2026-12-01T00:00:00Z")));
}

TEST_F(ScenarioConnectionTest, WaitsAtLeastTheDelayBeforeItAnswers) {
    const auto hConnection = Open(R"({"operation": "CurrentTime", "delay": 0.2})");
    // The steady clock cannot be set back during the wait. Only the lower bound is checked, as a
    // busy machine may take longer.
    const auto begin = std::chrono::steady_clock::now();
    hConnection->CurrentTime();
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(200));
}

TEST_F(ScenarioConnectionTest, TheSameCallsGiveTheSameAnswersAndCountsHoldAcrossThreads) {
    const char* const faults = R"({"operation": "ReadCurrentData", "call": 50, "raise": "fiftieth"})";
    // Every connection counts from its own open.
    for (int round = 0; round < 2; ++round) {
        const auto hConnection = Open(faults);
        // These are calls 1 to 49. Were the count shared between connections, the second round
        // would reach 50 on its first read and fail here.
        for (int i = 1; i < 50; ++i) Current(*hConnection, {0});
        EXPECT_EQ(MessageOf([&] { Current(*hConnection, {0}); }), "fiftieth");
    }
    // Eight threads reading at once meet the fiftieth call exactly once.
    const auto hConnection = Open(faults);
    std::atomic<int> raised{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Eight threads with 20 reads each make 160 calls, well past the fiftieth. Another
        // exception than the one caught would leave the thread function and end the process.
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                try {
                    Current(*hConnection, {0, 1});
                } catch (const runtime::InvalidOperationException&) {
                    ++raised;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Read after the joins, so no thread can still add to it. A lost count could give 0, and a
    // number handed out twice could give 2.
    EXPECT_EQ(raised, 1);
}

TEST_F(ScenarioConnectionTest, AfterDisposeEveryCallIsRefusedAndADisposeFaultLeavesItOpen) {
    const auto hConnection = Open(R"({"operation": "Dispose", "call": 1, "raise": "not yet"})");
    const auto hNode = Top(*hConnection);
    const auto hTags = Tags(*hConnection, {0});
    // The fault fires before anything is closed, so the node must still answer on the next line.
    // The second Dispose closes the connection, and a third is accepted without complaint.
    EXPECT_EQ(MessageOf([&] { hConnection->Dispose(); }), "not yet");
    EXPECT_EQ(hNode->GetName().ToUtf8(), "A");
    hConnection->Dispose();
    hConnection->Dispose();
    EXPECT_THROW(hNode->GetName(), runtime::ObjectDisposedException);
    // Nodes and tags fetched earlier are refused too, not just calls on the connection itself.
    EXPECT_THROW((*hTags)[0]->GetUpdateTime(), runtime::ObjectDisposedException);
    EXPECT_THROW(hConnection->ReadCurrentData(hTags, runtime::NewArray<runtime::Object>(1)),
                 runtime::ObjectDisposedException);
    EXPECT_THROW(hConnection->Nodes(), runtime::ObjectDisposedException);
}

TEST_F(ScenarioConnectionTest, RefusesTagsOfAnotherConnection) {
    // Both connections read the same text, so their tags agree in name and path. What the refusal
    // goes by is the connection a tag came from.
    const auto hFirst = Open("");
    const auto hSecond = Open("");
    EXPECT_EQ(MessageOf([&] { hSecond->ReadCurrentData(Tags(*hFirst, {0}), runtime::NewArray<runtime::Object>(1)); }),
              "The tag at index 0 is not a tag of this scenario connection.");
}

TEST_F(ScenarioConnectionTest, LogsWhyAFileCannotBeOpenedAndWhatItIsToldToLog) {
    // The second line begins with a space, so the wrong key starts at column 2, the place the
    // message must name.
    const std::string file = Write("bad.json", "{\"now\": \"2026-12-01T00:00:00Z\",\n \"nodez\": []}");
    const std::string configuration = "Backend=Scenario;File=" + file + ";Log=" + LogPath();
    const std::string message = MessageOf([&] { historian::scenario::ScenarioConnection::Open(runtime::String::FromUtf8(configuration)); });
    EXPECT_EQ(message, file + ", line 2, column 2: unknown key 'nodez' in a scenario; the keys are description, now, "
                              "nodes, faults");
    // The failed open still reaches the file given as Log, although no connection came of it.
    EXPECT_NE(Log().find(" Error ScenarioConnection::Open: The connection cannot be opened: " + message + "\n"),
              std::string::npos) << Log();

    const auto hConnection = Open(R"({"operation": "ReadCurrentData", "raise": "Lesefehler"})");
    hConnection->LogMessage(runtime::String(u"Node::Node"), runtime::String(u"Error: lost, TagIndex: 1"),
                            orvid::LogLevel::Error);
    EXPECT_NE(Log().find(" Error Node::Node: Error: lost, TagIndex: 1\n"), std::string::npos) << Log();
    // A call that raises is logged before the exception goes on, as the
    // historian's calls are; once disposed, nothing is logged.
    EXPECT_THROW(Current(*hConnection, {0}), runtime::InvalidOperationException);
    EXPECT_NE(Log().find(" Error ScenarioConnection::ReadCurrentData: The call failed: Lesefehler\n"), std::string::npos)
        << Log();
    const auto hTags = Tags(*hConnection, {0});
    hConnection->Dispose();
    // The tags were fetched before Dispose, so the refused read below is the one call between the
    // two looks at the log.
    const std::string before = Log();
    EXPECT_THROW(hConnection->ReadCurrentData(hTags, runtime::NewArray<runtime::Object>(1)), runtime::ObjectDisposedException);
    EXPECT_EQ(Log(), before);
}

}  // namespace
