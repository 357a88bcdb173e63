/*
 * Checks the read of discrete data, where each tag gets a vector of its own and the lengths may
 * differ from tag to tag. The readDiscrete hook receives an outer array with one element per tag
 * and puts an array of values in the elements that have data. The host passes room for one vector
 * handle per tag, and the tests compare the vectors as lists of text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reads/ReadsFixture.h"
#include "runtime/Array.h"
#include "runtime/Object.h"

namespace readstest {
namespace {

using scripted::LabelOf;

// Turns a whole vector into texts such as "f:0.500000" or "null", so that length, order, type and
// value are compared in one step.
std::vector<std::string> Texts(kelbo2_vector_struct* hVector) {
    std::vector<std::string> texts;
    for (const Cell& cell : Cells(hVector)) texts.push_back(TextOf(cell));
    return texts;
}

TEST_F(ReadsTest, DiscreteReadGivesOneVectorPerTagAsLongAsItsData) {
    bool allNullOnEntry = false;
    Script().readDiscrete = [&allNullOnEntry](const auto& hTags, const auto& hData, const auto&, auto) {
        // Starts as true and is cleared by any element already set. Setting it here, not at the
        // declaration, also proves that the hook ran, since the flag would otherwise stay false.
        allNullOnEntry = true;
        for (const auto& hValues : *hData) allNullOnEntry = allNullOnEntry && !hValues;
        for (std::int32_t t = 0; t < hTags->Length(); ++t) {
            const std::string label = LabelOf((*hTags)[t]);
            if (label == "t1") {
                auto hValues = runtime::NewArray<runtime::Object>(3);
                (*hValues)[0] = runtime::Object::BoxString(runtime::String(u"start"));
                (*hValues)[2] = runtime::Object::BoxDouble(0.5);
                (*hData)[t] = hValues;
            } else if (label == "t2") {
                // Five values against three for t1 and none for t3: a length taken from the tag
                // count or from a neighbouring tag would show up.
                auto hValues = runtime::NewArray<runtime::Object>(5);
                for (std::int32_t i = 0; i < 5; ++i) (*hValues)[i] = runtime::Object::BoxSingle(static_cast<float>(i));
                (*hData)[t] = hValues;
            }
            // t3 has no data: its element stays null.
        }
    };
    kelbo2_tag_struct* const tags[] = {m_hT2, m_hT3, m_hT1};
    // One output slot per tag, each preset to the marker so that an element left unwritten can be
    // told from a real handle.
    std::vector<kelbo2_vector_struct*> vecOut(3, kMarker);
    ASSERT_EQ(kelbo2_connectionReadDiscreteData(m_hConnection, tags, 3, "B-17", 1661990400, vecOut.data()),
              KELBO2_STATUS_OK);
    m_vectors.AdoptAll(vecOut);

    EXPECT_TRUE(allNullOnEntry);
    EXPECT_EQ(Texts(vecOut[0]),
              (std::vector<std::string>{"f:0.000000", "f:1.000000", "f:2.000000", "f:3.000000", "f:4.000000"}));
    // A tag without data still gets a vector that can be read, with length 0; Cells would report a
    // failure if its length could not be fetched.
    EXPECT_TRUE(Texts(vecOut[1]).empty());
    // Slot 1 of t1's array was never filled, so the gap stays in the middle as a null cell and 0.5
    // remains at index 2.
    EXPECT_EQ(Texts(vecOut[2]), (std::vector<std::string>{"s:start", "null", "f:0.500000"}));
    ASSERT_EQ(Reads().size(), 1u);
    EXPECT_EQ(Reads()[0].tags, (std::vector<std::string>{"t2", "t3", "t1"}));
    EXPECT_EQ(Reads()[0].length, 3);
    EXPECT_EQ(Reads()[0].batch, runtime::String(u"B-17"));
    EXPECT_EQ(Reads()[0].time.Ticks(), UtcAt(1661990400).Ticks());
    EXPECT_EQ(Reads()[0].time.Kind(), runtime::DateTimeKind::Utc);
}

TEST_F(ReadsTest, DiscreteReadAcceptsTheEpochAndAnEmptyName) {
    kelbo2_tag_struct* const tags[] = {m_hT1};
    kelbo2_vector_struct* hVector = kMarker;
    ASSERT_EQ(kelbo2_connectionReadDiscreteData(m_hConnection, tags, 1, "", 0, &hVector), KELBO2_STATUS_OK);
    m_vectors.Adopt(hVector);

    // No hook is set, so the tag's element stays null and the vector is empty. Time 0 and the name
    // "" are passed on as ordinary values, not refused as missing.
    EXPECT_TRUE(Texts(hVector).empty());
    ASSERT_EQ(Reads().size(), 1u);
    EXPECT_EQ(Reads()[0].batch, runtime::String(u""));
    EXPECT_EQ(Reads()[0].time.Ticks(), runtime::DateTime::UnixEpochTicks);
}

}  // namespace
}  // namespace readstest
