// Which runtime value becomes which cell: one read whose slots hold one value
// of every kind the access library can hand back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/reads/ReadsFixture.h"
#include "runtime/Array.h"
#include "runtime/Object.h"

namespace readstest {
namespace {

// A type of the tests' own, derived from the runtime's catch-all class, to stand for an object the
// conversion has no special knowledge of.
struct SomeOtherObject : runtime::OtherObject {};

// One value and the cell expected for it. The field what names the case in failure messages; text
// matters for string cells and value for float cells, and both keep their defaults otherwise.
struct MappingCase {
    const char* what;
    runtime::Object slot;
    kelbo2_value_type_enum type;
    std::string text;
    float value;
};

std::vector<MappingCase> MappingCases() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 12345 with a scale of 2 is 123.45, a number a float could hold approximately, yet the
    // expected cell is null.
    runtime::Decimal decimal;
    decimal.lo = 12345;
    decimal.scale = 2;
    auto hNested = runtime::NewArray<runtime::Object>(1);
    (*hNested)[0] = runtime::Object::BoxDouble(1.0);
    // Only singles, doubles and strings carry a value over. An int32 of 42 would fit a float
    // exactly and still gives null. Doubles beyond the float range of about 3.4e38 become infinity
    // with their sign kept. The UTF-8 literal is split before its last "e" because that letter is
    // a hex digit and would be read as part of the escape \x9f. The strings with a zero inside are
    // built with an explicit length of 3, since they would otherwise end after "a".
    return {
        {"empty slot", runtime::Object(), KELBO2_VALUE_NULL, "", 0.0f},
        {"boxed int32", runtime::Object::BoxInt32(42), KELBO2_VALUE_NULL, "", 0.0f},
        {"boxed int64", runtime::Object::BoxInt64(std::int64_t{1} << 40), KELBO2_VALUE_NULL, "", 0.0f},
        {"boxed Boolean", runtime::Object::BoxBoolean(true), KELBO2_VALUE_NULL, "", 0.0f},
        {"boxed date-time", runtime::Object::BoxDateTime(UtcAt(1000)), KELBO2_VALUE_NULL, "", 0.0f},
        {"boxed decimal", runtime::Object::BoxDecimal(decimal), KELBO2_VALUE_NULL, "", 0.0f},
        {"array", runtime::Object::BoxArray(hNested), KELBO2_VALUE_NULL, "", 0.0f},
        {"other object", runtime::Object::BoxOther(std::make_shared<SomeOtherObject>()), KELBO2_VALUE_NULL, "", 0.0f},
        {"single", runtime::Object::BoxSingle(3.25f), KELBO2_VALUE_FLOAT, "", 3.25f},
        // The nearest single; rounding toward zero would give 0.099999994.
        {"double 0.1", runtime::Object::BoxDouble(0.1), KELBO2_VALUE_FLOAT, "", 0.10000000149011612f},
        {"double 1e300", runtime::Object::BoxDouble(1e300), KELBO2_VALUE_FLOAT, "", inf},
        {"double -1e300", runtime::Object::BoxDouble(-1e300), KELBO2_VALUE_FLOAT, "", -inf},
        {"double NaN", runtime::Object::BoxDouble(std::numeric_limits<double>::quiet_NaN()), KELBO2_VALUE_FLOAT, "",
         nan},
        {"string", runtime::Object::BoxString(runtime::String(u"Gr\u00fc\u00dfe")), KELBO2_VALUE_STRING,
         "Gr\xc3\xbc\xc3\x9f" "e", 0.0f},
        {"string with U+0000", runtime::Object::BoxString(runtime::String(std::u16string(u"a\0b", 3))),
         KELBO2_VALUE_STRING, std::string("a\0b", 3), 0.0f},
        {"empty string", runtime::Object::BoxString(runtime::String(u"")), KELBO2_VALUE_STRING, "", 0.0f},
    };
}

TEST_F(ReadsTest, EachRuntimeValueBecomesItsCell) {
    const std::vector<MappingCase> cases = MappingCases();
    // Capturing by reference is enough because cases outlives the read. The tags are ignored: slot
    // i simply receives case i, which ties each cell to its case by index.
    Script().readCurrent = [&cases](const auto&, const auto& hValues) {
        for (std::size_t i = 0; i < cases.size(); ++i) (*hValues)[static_cast<std::int64_t>(i)] = cases[i].slot;
    };
    // One tag in every position: the cells differ only by what was put in.
    const std::vector<kelbo2_tag_struct*> vecTags(cases.size(), m_hT1);
    kelbo2_vector_struct* hVector = kMarker;
    // The tag count comes from the list of cases, so a new case needs no change here.
    ASSERT_EQ(kelbo2_connectionReadCurrentData(m_hConnection, vecTags.data(), static_cast<unsigned int>(vecTags.size()),
                                               &hVector),
              KELBO2_STATUS_OK);
    m_vectors.Adopt(hVector);

    const std::vector<Cell> vecCells = Cells(hVector);
    // ASSERT, because the loop below indexes both lists with the same i.
    ASSERT_EQ(vecCells.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(vecCells[i].type, cases[i].type);
        // Compared for every case: std::string equality covers all bytes, including an inner zero,
        // and cells that are not strings must have left the text empty.
        EXPECT_EQ(vecCells[i].text, cases[i].text);
        // NaN is unequal even to itself, so an equality check could not pass and the case is
        // tested by kind.
        if (std::isnan(cases[i].value)) {
            EXPECT_TRUE(std::isnan(vecCells[i].value));
        } else if (cases[i].type == KELBO2_VALUE_FLOAT) {
            // Exact equality is intended: 3.25 has an exact float form, 0.1 has one nearest float,
            // and infinities compare equal when their signs match.
            EXPECT_EQ(vecCells[i].value, cases[i].value);
        }
    }
}

}  // namespace
}  // namespace readstest
