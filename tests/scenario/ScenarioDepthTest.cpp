// Deep scenario files: a long chain of nodes, JSON nested where the format
// wants none, and runtime arrays one inside the other.  Each is read (or
// refused with its place) on a thread with a small stack, as a host may open
// connections on one: nothing may take stack in proportion to the depth.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "adapter/core/HistorianTime.h"
#include "adapter/scenario/ScenarioConnection.h"
#include "adapter/scenario/ScenarioReader.h"
#include "tests/scenario/ScenarioTexts.h"
#include "tests/support/TestPlatform.h"

namespace {

using runtime::Ref;
using scenariotest::ChainPath;
using scenariotest::ChainScenario;
using scenariotest::NestedArrays;

constexpr int kDepth = 200000;
constexpr std::size_t kSmallStack = 256 * 1024;

// Runs `work` on a thread with the small stack; the message of what it
// threw, or empty.
std::string OnSmallStack(const std::function<void()>& work) {
    std::string failure;
    testplatform::RunOnThreadWithStack(kSmallStack, [&] {
        try {
            work();
        } catch (const runtime::Exception& e) {
            failure = e.Message().ToUtf8();
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    return failure;
}

// The refusal of the text, read on the small stack.
std::string Refusal(const std::string& text) {
    const std::string failure = OnSmallStack([&] { historian::scenario::ReadScenario(text, "deep.json"); });
    return failure.empty() ? "(read without complaint)" : failure;
}

class ScenarioFile : public ::testing::Test {
protected:
    ScenarioFile() : m_directory(testplatform::MakeTempDirectory("scenario-depth-")) {}
    ~ScenarioFile() override { testplatform::RemoveTree(m_directory); }

    std::string Configuration(const std::string& text) const {
        const std::string file = testplatform::JoinPath(m_directory, "deep.json");
        testplatform::WriteWholeFile(file, text, 0644);
        return "Backend=Scenario;File=" + file + ";Log=" + testplatform::JoinPath(m_directory, "log.txt");
    }

private:
    std::string m_directory;
};

using ScenarioDepth = ScenarioFile;

TEST_F(ScenarioDepth, AChainOf200000NodesOpensIsWalkedReadAndClosedOnA256KilobyteStack) {
    // Faults and a batch record reach the bottom by their paths.
    const std::string bottom = ChainPath(1, kDepth);
    const std::string configuration = Configuration(ChainScenario(
        kDepth,
        R"(, "batches": [{"name": "B", "begin": "2026-11-30T00:00:00Z", "values": {")" + ChainPath(2, kDepth) +
            R"(/t": 4.5}}])",
        R"(, "tags": [{"name": "t", "type": "double", "value": 2.5}])",
        R"(, "faults": [{"operation": "GetName", "node": ")" + bottom + R"(", "returns": "unten"},
                        {"operation": "ReadCurrentData", "tag": ")" + bottom + R"(/t", "value": {"Int32": 7}}])"));
    int depth = 0;
    std::string bottomName;
    runtime::TypeCode currentType = runtime::TypeCode::Null;
    double batchValue = 0;
    const std::string failure = OnSmallStack([&] {
        const auto hConnection =
            historian::scenario::ScenarioConnection::Open(runtime::String::FromUtf8(configuration));
        const auto hEnumerator = hConnection->Nodes()->GetEnumerator();
        hEnumerator->MoveNext();
        Ref<orvid::INode> hNode = hEnumerator->Current();
        for (depth = 1; hNode->GetNumNodes() > 0; ++depth) hNode = hNode->GetNode(0);
        bottomName = hNode->GetName().ToUtf8();
        auto hTags = runtime::NewArray<Ref<orvid::ITag>>(1);
        (*hTags)[0] = hNode->GetTag(0);
        auto hValues = runtime::NewArray<runtime::Object>(1);
        hConnection->ReadCurrentData(hTags, hValues);
        currentType = (*hValues)[0].GetTypeCode();
        hConnection->ReadBatchData(hTags, hValues, runtime::String(u"B"),
                                   historian::FromUnixMilliseconds(1'796'083'200'000));
        batchValue = (*hValues)[0].UnboxDouble();
        hConnection->Dispose();
        // The model goes with the last of the references, here.
    });
    ASSERT_EQ(failure, "");
    EXPECT_EQ(depth, kDepth);
    EXPECT_EQ(bottomName, "unten");
    EXPECT_EQ(currentType, runtime::TypeCode::Int32);
    EXPECT_EQ(batchValue, 4.5);
}

TEST(ScenarioDeepText, IsRefusedWithThePlaceOfWhatIsWrong) {
    struct Case {
        std::string text;
        std::string refusal;
    };
    const std::string manyLists(1'000'000, '[');
    const Case cases[] = {
        // At the bottom of a deep tree.
        {ChainScenario(kDepth, "", ",\n \"colour\": 1", ""),
         "deep.json, line 2, column 2: unknown key 'colour' in a node; the keys are name, nodes, tags, batches"},
        {ChainScenario(kDepth, "", ",\n \"tags\": [{\"name\": \"t\", \"type\": \"double\", \"value\": 1e400}]", ""),
         "deep.json, line 2, column 52: the number 1e400 is beyond the range of a double"},
        // The library parses and the document is freed without recursion:
        // a million lists where a text belongs, closed and not.
        {"{\"now\": \"2026-12-01T00:00:00Z\",\n \"description\": " + manyLists + "1" +
             std::string(1'000'000, ']') + "}",
         "deep.json, line 2, column 2: expected a text"},
        {"{\"now\": \"2026-12-01T00:00:00Z\",\n \"description\": " + manyLists,
         "deep.json, line 2, column 1000017: syntax error while parsing value - unexpected end of input; expected "
         "'[', '{', or a literal"},
    };
    for (const Case& c : cases) EXPECT_EQ(Refusal(c.text), c.refusal) << c.text.substr(0, 200);
}

TEST(ScenarioDeepText, RuntimeArraysNestAtMost100Deep) {
    const auto withValue = [](const std::string& member) {
        return R"({"now": "2026-12-01T00:00:00Z", "nodes": [{"name": "N", "tags": [{"name": "T", "type": "double"}]}],
"faults": [{"operation": "ReadHistoricalData", "tag": "N/T", )" + member + "}]}";
    };
    // The deepest array that may be is read, and freed, on the small stack.
    std::size_t depth = 0;
    std::string innermost;
    EXPECT_EQ(OnSmallStack([&] {
                  const auto model = historian::scenario::ReadScenario(
                      withValue("\"value\": " + NestedArrays(100, "\"innen\"")), "deep.json");
                  runtime::Object value = model->faults[0].value;
                  for (; value.GetTypeCode() == runtime::TypeCode::Array; ++depth) {
                      const auto hArray = value.UnboxArray();
                      if (hArray->Length() != 1) return;
                      value = (*hArray)[0];
                  }
                  innermost = value.UnboxString().ToUtf8();
              }),
              "");
    EXPECT_EQ(depth, 100u);
    EXPECT_EQ(innermost, "innen");

    // The array one too deep is named: it begins after 100 openings of
    // eleven characters each.
    const std::string tooDeep = "deep.json, line 3, column 1162: runtime arrays nest at most 100 deep";
    EXPECT_EQ(Refusal(withValue("\"value\":\n" + std::string(61, ' ') + NestedArrays(101, "1"))), tooDeep);
    EXPECT_EQ(Refusal(withValue("\"value\":\n" + std::string(61, ' ') + NestedArrays(40'000, "1"))), tooDeep);
    EXPECT_EQ(Refusal(withValue("\"row\": 0, \"replaceRow\":\n" + std::string(60, ' ') + "[" +
                                NestedArrays(40'000, "1") + "]")),
              tooDeep);
}

}  // namespace
