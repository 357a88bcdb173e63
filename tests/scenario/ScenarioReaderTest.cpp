// The scenario file as the reader sees it: what each rule gives, and that a
// file that breaks the format is refused with its line and column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Exception.h"
#include "adapter/core/Configuration.h"
#include "adapter/core/HistorianTime.h"
#include "adapter/scenario/ScenarioReader.h"

namespace {

using historian::scenario::ReadScenario;

// Turns an ISO time into the milliseconds that the history calls take. A text that does not parse
// is reported by EXPECT_TRUE, which does not stop the test, so the caller goes on with whatever ms
// then holds; when several checks fail at once, look for this one first.
std::int64_t Ms(const char* iso) {
    std::int64_t ms = 0;
    EXPECT_TRUE(historian::ParseIsoMilliseconds(iso, ms)) << iso;
    return ms;
}

// The message of the FormatException that reading the text raises.
std::string Refusal(const std::string& text) {
    // The text is handed over directly and "t.json" is just the name that the messages begin with,
    // so no file has to exist. An exception of another type is not caught here and fails the
    // calling test.
    try {
        ReadScenario(text, "t.json");
    } catch (const runtime::FormatException& e) {
        return e.Message().ToUtf8();
    }
    // Returned rather than reported here, so that the caller's comparison fails and shows it next
    // to the text that was wrongly accepted. It must not resemble an expected message.
    return "(read without complaint)";
}

// A scenario with one tag of the given body (its name is "T" on node "N").
std::string WithTag(const std::string& tagMembers) {
    return R"({"now": "2026-12-01T00:00:00Z", "nodes": [{"name": "N", "tags": [{"name": "T", )" + tagMembers + "}]}]}";
}

std::string WithFault(const std::string& fault) {
    return R"({"now": "2026-12-01T00:00:00Z", "nodes": [{"name": "N", "tags": [{"name": "T", "type": "double"}]}],
"faults": [)" + fault + "]}";
}

// Compares whole messages, place included, so a change of wording or of a column shows up here.
TEST(ScenarioReader, NamesTheLineAndColumnOfWhatItRefuses) {
    struct Case {
        std::string text;
        std::string message;
    };
    // The place depends on what is wrong. An unknown or repeated key is reported where the key's
    // opening quote stands: in the repeated 'now', the brace, the first member, a comma and a
    // blank fill 32 columns, which gives column 33. A missing key is reported at the object's
    // brace, and a malformed time at its key (column 2), not at its value. A number out of range
    // is reported at the number itself: a blank, 13 characters of key, a colon and a blank put it
    // at column 17.
    const std::vector<Case> cases = {
        {"{\n  \"now\": \"2026-12-01T00:00:00Z\",\n  \"nodes\": [\n}",
         "t.json, line 4, column 1: syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal"},
        {"", "t.json, line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', "
             "'{', or a literal"},
        {"{\"now\": \"2026-12-01T00:00:00Z\",\n \"colour\": 1}",
         "t.json, line 2, column 2: unknown key 'colour' in a scenario; the keys are description, now, nodes, faults"},
        // Columns count characters: "Zürich" is one column shorter than its bytes.
        {"{\"now\": \"2026-12-01T00:00:00Z\", \"nodes\": [\n  {\"name\": \"Zürich\", \"tag\": []}]}",
         "t.json, line 2, column 22: unknown key 'tag' in a node; the keys are name, nodes, tags, batches"},
        {"{\"now\": \"2026-12-01T00:00:00Z\", \"now\": \"2026-12-02T00:00:00Z\"}",
         "t.json, line 1, column 33: the key 'now' is given twice"},
        {"{\"nodes\": []}", "t.json, line 1, column 1: a scenario needs 'now'"},
        {"{\"now\": \"1.12.2026\"}",
         "t.json, line 1, column 2: a time is a text YYYY-MM-DDThh:mm:ss[.fff][Z] in UTC"},
        {"[1]", "t.json, line 1, column 1: a scenario is an object"},
        // The library cannot hold the number, and says so with no place.
        {"{\"now\": \"2026-12-01T00:00:00Z\",\n \"description\": -1e400}",
         "t.json, line 2, column 17: the number -1e400 is beyond the range of a double"},
    };
    for (const Case& c : cases) EXPECT_EQ(Refusal(c.text), c.message) << c.text;
}

// These texts are well-formed JSON and fail on the rules of the format instead. The column is left
// out of the expectation, so that a case can be edited without counting characters.
TEST(ScenarioReader, RefusesTreesValuesAndHistoriesThatBreakTheFormat) {
    struct Case {
        std::string text;
        std::string message;  // after the place
    };
    // Some cases sit right on a limit: two samples at the same time are refused because the order
    // is strict, and a period of 0 lies below the smallest duration, 0.001 seconds.
    const std::vector<Case> cases = {
        {WithTag(R"("type": "bool")"), "the type 'bool' is not float, double, string or integer"},
        {WithTag(R"("type": "string", "value": 3)"), "a value of a string tag is a text"},
        {WithTag(R"("type": "integer", "value": 1.5)"), "a value of an integer tag is a whole number"},
        {WithTag(R"("type": "double", "value": "3")"), "expected a number"},
        {WithTag(R"("type": "double", "value": 1e400)"), "the number 1e400 is beyond the range of a double"},
        {WithTag(R"("type": "double", "history": {"constant": 1, "sine": {}})"),
         "a history has only one of constant, ramp, sine, steps, samples"},
        {WithTag(R"("type": "double", "history": {"every": 5})"),
         "a history has one of constant, ramp, sine, steps or samples"},
        {WithTag(R"("type": "string", "history": {"ramp": {}})"), "a ramp is for float and double tags only"},
        {WithTag(R"("type": "double", "history": {"samples": [["2026-12-01T00:00:00Z", 1], ["2026-12-01T00:00:00Z", 2]]})"),
         "points must be in strictly ascending time"},
        {WithTag(R"("type": "double", "history": {"ramp": {"from": ["2026-12-01T00:00:00Z", 1], "to": ["2026-11-01T00:00:00Z", 2]}})"),
         "a ramp's 'to' must come after its 'from'"},
        {WithTag(R"("type": "double", "history": {"sine": {"mean": 1, "amplitude": 1, "period": 0}})"),
         "a duration is a number of seconds from 0.001 to 31622400"},
        {R"({"now": "2026-12-01T00:00:00Z", "nodes": [{"name": "A/B"}]})",
         "a name is a text that is not empty and holds no '/'"},
        {R"({"now": "2026-12-01T00:00:00Z", "nodes": [{"name": "A", "nodes": [{"name": "B"}, {"name": "B"}]}]})",
         "a second node named 'B' in one node"},
        {R"({"now": "2026-12-01T00:00:00Z", "nodes": [{"name": "A", "batches": [{"name": "C", "begin": "2026-12-01T00:00:00Z", "values": {"X": 1}}]}]})",
         "no tag 'X' under A"},
        {R"({"now": "2026-12-01T00:00:00Z", "nodes": [{"name": "A", "batches": [{"name": "C", "begin": "2026-12-01T00:00:00Z", "end": "2026-11-01T00:00:00Z"}]}]})",
         "a batch cannot end before it begins"},
    };
    for (const Case& c : cases) {
        const std::string refusal = Refusal(c.text);
        // The leading ": " ties the message to the end of the place, so it must start there; its
        // tail stays open, and a case may give just the beginning of a long message.
        EXPECT_NE(refusal.find(": " + c.message), std::string::npos) << c.text << "\n" << refusal;
        // rfind with position 0 can match at the start only, which makes this a "begins with"
        // check.
        EXPECT_EQ(refusal.rfind("t.json, line ", 0), 0u) << refusal;
    }
}

// Covers faults whose operation, target, action or number does not fit. The expected text may come
// from the middle of a message, since it is searched for without the ": " that the tree cases
// require.
TEST(ScenarioReader, RefusesFaultsThatCannotApply) {
    struct Case {
        std::string fault;
        std::string message;
    };
    // Several numbers lie just past a limit or would look valid after a careless conversion.
    // 2147483648 is one more than Int32 holds; 18446744073709551615 becomes -1 as a signed 64-bit
    // number; 4294967297 is 2^32 + 1 and becomes 1 when cut to 32 bits, so the range has to be
    // checked before narrowing. 1e39 is a valid double but exceeds the largest Single, about
    // 3.4e38.
    const std::vector<Case> cases = {
        {R"({"operation": "Explode", "raise": "x"})", "unknown operation 'Explode'; the operations are Nodes, MoveNext"},
        {R"({"operation": "GetTag", "raise": "x"})", "GetTag is an operation of a node: it needs 'node'"},
        {R"({"operation": "GetUpdateTime", "node": "N", "raise": "x"})", "GetUpdateTime is an operation of a tag"},
        {R"({"operation": "CurrentTime", "tag": "N/T", "raise": "x"})", "CurrentTime is an operation of the connection"},
        {R"({"operation": "GetName", "node": "N/M", "raise": "x"})", "no node 'N/M' in the tree"},
        {R"({"operation": "GetName", "tag": "N/U", "raise": "x"})", "no tag 'N/U' in the tree"},
        {R"({"operation": "GetName", "node": "N"})", "a fault does something: raise, delay, value"},
        {R"({"operation": "ReadCurrentData", "tag": "N/T", "raise": "x", "value": 1})", "give raise or a result, not both"},
        {R"({"operation": "GetNode", "node": "N", "returns": 1})", "'returns' is for GetName, GetNumNodes"},
        {R"({"operation": "GetNumTags", "node": "N", "returns": 2147483648})", "a count is a whole number that fits Int32"},
        {R"({"operation": "GetActiveBatches", "node": "N", "returns": []})", "GetActiveBatches returns null only"},
        {R"({"operation": "CurrentTime", "returns": "never"})", "a time is a text"},
        {R"({"operation": "ReadCurrentData", "value": 1})", "'value' needs the 'tag' whose value it replaces"},
        {R"({"operation": "GetNumTags", "node": "N", "value": 1})", "GetNumTags is no read"},
        {R"({"operation": "ReadCurrentData", "tag": "N/T", "nullRow": true})", "is for ReadHistoricalData and ReadDiscreteData"},
        {R"({"operation": "ReadHistoricalData", "nullRow": true})", "needs the 'row' it changes"},
        {R"({"operation": "ReadDiscreteData", "tag": "N/T", "shortRow": 1})", "a discrete row may have any length"},
        {R"({"operation": "ReadDiscreteData", "row": 1, "nullRow": true})", "'row' names an observation of ReadHistoricalData only"},
        {R"({"operation": "CurrentTime", "delay": 10.001})", "a duration is a number of seconds from 0.001 to 10"},
        {R"({"operation": "CurrentTime", "call": 0, "raise": "x"})", "expected a whole number of at least 1"},
        {R"({"operation": "CurrentTime", "call": 1e400, "raise": "x"})", "the number 1e400 is beyond the range of a double"},
        // Rows are counted in Int32, and a row past the last Int64 once
        // made the end of the rows overflow.
        {R"({"operation": "ReadHistoricalData", "row": 9223372036854775807, "nullRow": true})",
         "expected a whole number from 0 to 2147483647"},
        {R"({"operation": "ReadHistoricalData", "row": 18446744073709551615, "nullRow": true})",
         "expected a whole number from 0 to 2147483647"},
        {R"({"operation": "ReadHistoricalData", "row": 0, "shortRow": 4294967297})",
         "expected a whole number from 1 to 2147483647"},
        {R"({"operation": "ReadCurrentData", "tag": "N/T", "value": {"Single": 1e39}})", "expected a number that fits Single"},
        {R"({"operation": "ReadCurrentData", "tag": "N/T", "value": {"Array": [1, -1e400]}})",
         "the number -1e400 is beyond the range of a double"},
        {R"({"operation": "ReadCurrentData", "tag": "N/T", "value": {"Int16": 1}})", "unknown runtime type 'Int16'"},
        {R"({"operation": "ReadCurrentData", "tag": "N/T", "value": {"Int32": 2147483648}})", "expected a whole number that fits Int32"},
        {R"({"operation": "ReadCurrentData", "tag": "N/T", "value": {"Decimal": "1.2.3"}})", "a decimal is a text of at most 28 digits"},
        {R"({"operation": "ReadCurrentData", "tag": "N/T", "value": {"Int32": 1, "Int64": 1}})", "a runtime value is null, a text"},
        {R"({"operation": "ReadCurrentData", "tag": "N/T", "delay": 1, "colour": 1})", "unknown key 'colour' in a fault"},
    };
    for (const Case& c : cases) {
        const std::string refusal = Refusal(WithFault(c.fault));
        EXPECT_NE(refusal.find(c.message), std::string::npos) << c.fault << "\n" << refusal;
        EXPECT_EQ(refusal.rfind("t.json, line 2, column ", 0), 0u) << refusal;
    }
}

// Checks a single point through ValueAt first, then ranges through Between, on one model with a
// tag per rule.
TEST(ScenarioReader, GivesEachRuleItsValuesAndDiscreteValues) {
    const auto model = ReadScenario(R"({"now": "2026-12-01T00:00:00Z", "nodes": [{"name": "N", "tags": [
        {"name": "C", "type": "float", "history": {"constant": 0.1, "every": 3600}},
        {"name": "R", "type": "double", "history": {"ramp": {"from": ["2026-12-01T00:00:00Z", 10], "to": ["2026-12-01T10:00:00Z", 20]}}},
        {"name": "S", "type": "double", "history": {"sine": {"mean": 5, "amplitude": 2, "period": 400, "zero": "2026-12-01T00:00:00Z"}, "every": 100}},
        {"name": "P", "type": "string", "history": {"steps": [["2026-12-01T01:00:00Z", "a"], ["2026-12-01T02:00:00Z", "b"]]}},
        {"name": "D", "type": "double", "history": {"samples": [["2026-12-01T01:00:00Z", 1], ["2026-12-01T02:00:00Z", 3]]}},
        {"name": "H", "type": "double", "step": true, "history": {"samples": [["2026-12-01T01:00:00Z", 1], ["2026-12-01T02:00:00Z", 3]]}},
        {"name": "I", "type": "integer", "history": {"samples": [["2026-12-01T01:00:00Z", 1], ["2026-12-01T02:00:00Z", 3]]}}
    ]}]})", "t.json");
    // A reference into the model, which therefore has to stay alive in its local variable until
    // the last check.
    const auto& tags = model->root.nodes[0]->tags;
    const auto at = [&](std::size_t tag, const char* iso) { return tags[tag]->history.ValueAt(Ms(iso)); };
    // A constant has no beginning: it holds years before the scenario's now. The comparison is
    // with 0.1f because a float tag gives a Single, and 0.1 as a Single differs from 0.1 as a
    // double.
    EXPECT_EQ(at(0, "2020-01-01T00:00:00Z").UnboxSingle(), 0.1f);
    // Before its 'from' a ramp stays at the first value, and after its 'to' at the last. In
    // between it is linear: 2.5 of 10 hours give 10 + 0.25 * (20 - 10) = 12.5.
    EXPECT_EQ(at(1, "2026-11-30T00:00:00Z").UnboxDouble(), 10);
    EXPECT_EQ(at(1, "2026-12-01T02:30:00Z").UnboxDouble(), 12.5);
    EXPECT_EQ(at(1, "2026-12-02T00:00:00Z").UnboxDouble(), 20);
    // 100 of 400 seconds after "zero" the sine is at its top, 5 + 2 = 7, and after 300 seconds at
    // its bottom, 5 - 2 = 3. EXPECT_DOUBLE_EQ allows for the rounding of the sine.
    EXPECT_DOUBLE_EQ(at(2, "2026-12-01T00:01:40Z").UnboxDouble(), 7);  // a quarter period
    EXPECT_DOUBLE_EQ(at(2, "2026-12-01T00:05:00Z").UnboxDouble(), 3);  // three quarters
    // One second before the first step there is no value yet, hence null. Each step then holds
    // until the next one, and the last holds on without end.
    EXPECT_TRUE(at(3, "2026-12-01T00:59:59Z").IsNull());
    EXPECT_EQ(at(3, "2026-12-01T01:59:59Z").UnboxString().ToUtf8(), "a");
    EXPECT_EQ(at(3, "2026-12-03T00:00:00Z").UnboxString().ToUtf8(), "b");
    // Halfway between the samples 1 and 3 a double tag is interpolated to 2; after the last sample
    // it keeps 3. With "step" true, the same time gives the earlier sample, 1.
    EXPECT_EQ(at(4, "2026-12-01T01:30:00Z").UnboxDouble(), 2);
    EXPECT_EQ(at(4, "2026-12-05T00:00:00Z").UnboxDouble(), 3);
    EXPECT_EQ(at(5, "2026-12-01T01:30:00Z").UnboxDouble(), 1);
    EXPECT_EQ(at(6, "2026-12-01T01:30:00Z").UnboxDouble(), 1);  // held, and boxed as the historian does

    const auto between = [&](std::size_t tag, const char* from, const char* to) {
        return tags[tag]->history.Between(Ms(from), Ms(to));
    };
    // "every" is 3600 seconds, so two hours hold the values at 0, 1 and 2 hours.
    EXPECT_EQ(between(0, "2026-12-01T00:00:00Z", "2026-12-01T02:00:00Z").size(), 3u);  // both ends included
    // At a spacing of 100 seconds, five minutes give the values at 0, 100, 200 and 300 seconds;
    // index 1 is the quarter period checked above.
    const auto sine = between(2, "2026-12-01T00:00:00Z", "2026-12-01T00:05:00Z");
    ASSERT_EQ(sine.size(), 4u);
    EXPECT_DOUBLE_EQ(sine[1].UnboxDouble(), 7);
    // The range begins exactly on the first step, which counts, and ends a second before the
    // second, which does not.
    const auto steps = between(3, "2026-12-01T01:00:00Z", "2026-12-01T01:59:59Z");
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].UnboxString().ToUtf8(), "a");
    // One second after the last sample nothing is left to return: Between does not carry the last
    // value on, whereas ValueAt gives 3 for such a time.
    EXPECT_TRUE(between(4, "2026-12-01T02:00:01Z", "2026-12-09T00:00:00Z").empty());
    // Hourly values over more than a thousand years would be some nine million; the call throws
    // instead of returning them.
    EXPECT_THROW(between(0, "1000-01-01T00:00:00Z", "2026-12-01T00:00:00Z"), runtime::ArgumentException);
}

TEST(ScenarioReader, ReadsBothSampleScenarios) {
    for (const char* name : {"healthy.json", "faults.json"}) {
        const auto model = historian::scenario::LoadScenario(std::string(KELBO_SCENARIO_DIR) + "/" + name);
        EXPECT_FALSE(model->root.nodes.empty()) << name;
    }
    // A file that is not there raises its own exception type, distinct from the FormatException of
    // a file with bad content.
    EXPECT_THROW(historian::scenario::LoadScenario(std::string(KELBO_SCENARIO_DIR) + "/none.json"),
                 runtime::FileNotFoundException);
}

// ParseBackend is checked on its own first, then Parse, which also sorts the other keys into their
// fields and refuses those of another backend.
TEST(ScenarioConfiguration, TheBackendKeyChoosesTheConnectionAndItsFileKey) {
    using historian::Configuration;
    const auto text = [](const char16_t* utf16) { return runtime::String(utf16); };
    // Without a Backend key the historian's Sqlite backend is chosen.
    EXPECT_EQ(Configuration::ParseBackend(text(u"Database=x")), Configuration::Backend::Sqlite);
    // Blanks around key and value and the case of both make no difference.
    EXPECT_EQ(Configuration::ParseBackend(text(u" backend = SCENARIO ;File=x")), Configuration::Backend::Scenario);
    // A piece without '=', an empty piece and a piece with an empty key are passed over, and the
    // real Backend key after them still counts.
    EXPECT_EQ(Configuration::ParseBackend(text(u"Backend;;=;Backend=Scenario")), Configuration::Backend::Scenario);
    const Configuration parsed = Configuration::Parse(text(u"Backend=Scenario; File=/s.json; Log=/l"));
    EXPECT_EQ(parsed.scenarioPath, "/s.json");
    EXPECT_EQ(parsed.logPath, "/l");
    EXPECT_EQ(Configuration::Parse(text(u"Backend=Historian;Database=d")).databasePath, "d");

    // A key of the other backend is refused in both directions, rather than ignored, and so is a
    // backend name that is not known.
    const struct {
        const char16_t* text;
        const char* message;
    } refused[] = {
        {u"Backend=Scenario", "The configuration has no File key"},
        {u"Backend=Scenario;File=s;Database=d", "The configuration key Database is for the historian"},
        {u"Database=d;File=s", "The configuration key File is for Backend=Scenario"},
        {u"Backend=Simulation;File=s", "Backend='Simulation' is not one of Historian, Scenario or PostgreSQL"},
    };
    for (const auto& c : refused) {
        try {
            Configuration::Parse(text(c.text));
            // Reached only if Parse accepted the text. ADD_FAILURE records the failure and lets
            // the loop go on to the next case.
            ADD_FAILURE() << c.message;
        } catch (const runtime::Exception& e) {
            // The catch takes the base class, so the exact exception type is not checked here,
            // just that the message contains the expected part.
            EXPECT_NE(e.Message().ToUtf8().find(c.message), std::string::npos) << e.Message().ToUtf8();
        }
    }
}

}  // namespace
