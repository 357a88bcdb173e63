/*
 * Checks the read of current values: one vector comes back with one cell per requested tag, in the
 * order the host listed them, duplicates included. The readCurrent hook stands in for the access
 * library and fills the slots by label, so each cell's text reveals which tag was asked for at
 * that position.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reads/ReadsFixture.h"
#include "runtime/Object.h"

namespace readstest {
namespace {

using scripted::LabelOf;

// Fills each slot with a text naming the slot's tag, except the tag "t2",
// whose slot stays empty.
void FillWithLabels(const runtime::Ref<orvid::ITagArray>& hTags, const runtime::Ref<runtime::ObjectArray>& hValues) {
    for (std::int32_t i = 0; i < hTags->Length(); ++i) {
        const std::string label = LabelOf((*hTags)[i]);
        // Skipping t2 leaves its slot as the read prepared it, which lets a test see how an
        // unfilled slot is reported.
        if (label != "t2") (*hValues)[i] = runtime::Object::BoxString(runtime::String::FromUtf8("value of " + label));
    }
}

TEST_F(ReadsTest, CurrentReadGivesOneCellPerTagInTheHostsOrder) {
    Script().readCurrent = FillWithLabels;
    // The order differs from the node's own t1, t2, t3, so a result sorted in node order would
    // fail.
    kelbo2_tag_struct* const tags[] = {m_hT3, m_hT2, m_hT1};
    kelbo2_vector_struct* hVector = kMarker;
    ASSERT_EQ(kelbo2_connectionReadCurrentData(m_hConnection, tags, 3, &hVector), KELBO2_STATUS_OK);
    m_vectors.Adopt(hVector);

    const std::vector<Cell> vecCells = Cells(hVector);
    ASSERT_EQ(vecCells.size(), 3u);
    EXPECT_EQ(TextOf(vecCells[0]), "s:value of t3");
    // A tag without a value keeps its place as a null cell; dropping it would shift t1 into
    // position 1.
    EXPECT_EQ(TextOf(vecCells[1]), "null");
    EXPECT_EQ(TextOf(vecCells[2]), "s:value of t1");
    ASSERT_EQ(Reads().size(), 1u);
    EXPECT_EQ(Reads()[0].tags, (std::vector<std::string>{"t3", "t2", "t1"}));
    EXPECT_EQ(Reads()[0].length, 3);
}

TEST_F(ReadsTest, CurrentReadOfOneTagTwiceNamesTheSameAccessTagTwice) {
    bool sameReference = false;
    Script().readCurrent = [&sameReference](const auto& hTags, const auto& hValues) {
        // Compares the references themselves, not the labels: two separate objects for t1 would
        // have equal labels yet fail here. The answer is kept in a local because the arrays are
        // seen only inside the hook.
        sameReference = (*hTags)[0] == (*hTags)[1];
        FillWithLabels(hTags, hValues);
    };
    kelbo2_tag_struct* const tags[] = {m_hT1, m_hT1};
    kelbo2_vector_struct* hVector = kMarker;
    ASSERT_EQ(kelbo2_connectionReadCurrentData(m_hConnection, tags, 2, &hVector), KELBO2_STATUS_OK);
    m_vectors.Adopt(hVector);

    EXPECT_TRUE(sameReference);
    const std::vector<Cell> vecCells = Cells(hVector);
    ASSERT_EQ(vecCells.size(), 2u);
    EXPECT_EQ(TextOf(vecCells[0]), "s:value of t1");
    EXPECT_EQ(TextOf(vecCells[1]), "s:value of t1");
}

}  // namespace
}  // namespace readstest
