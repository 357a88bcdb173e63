/*
 * Checks the two batch reads of the exported API: which cells a named batch gives, how the batch
 * name is decoded, and which time goes along with the request. A test may first set the readBatch
 * hook, then calls the exported function with the fixture's connection and tags, and hands the
 * returned vector to m_vectors for freeing. Results are checked from both ends: the cells the host
 * gets back, and the call recorded in Reads() on the access library's side.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reads/ReadsFixture.h"
#include "platform/Platform.h"
#include "runtime/Object.h"

namespace readstest {
namespace {

using scripted::LabelOf;

TEST_F(ReadsTest, BatchReadGivesOneCellPerTagForTheNamedBatch) {
    Script().readBatch = [](const auto& hTags, const auto& hValues, const auto&, auto) {
        for (std::int32_t t = 0; t < hTags->Length(); ++t) {
            // Values are chosen by tag label, not by position, so a request sent in the wrong
            // order would put 17.25 in the wrong cell.
            if (LabelOf((*hTags)[t]) == "t3") (*hValues)[t] = runtime::Object::BoxDouble(17.25);
            if (LabelOf((*hTags)[t]) == "t1") (*hValues)[t] = runtime::Object::BoxInt32(1);
        }
    };
    kelbo2_tag_struct* const tags[] = {m_hT3, m_hT1};
    kelbo2_vector_struct* hVector = kMarker;
    ASSERT_EQ(kelbo2_connectionReadBatchDataEx(m_hConnection, tags, 2, "B-17", 1661990400, &hVector),
              KELBO2_STATUS_OK);
    m_vectors.Adopt(hVector);

    const std::vector<Cell> vecCells = Cells(hVector);
    ASSERT_EQ(vecCells.size(), 2u);
    EXPECT_EQ(TextOf(vecCells[0]), "f:17.250000");
    // The t1 slot holds a boxed int32, not nothing: integers have no cell type of their own and
    // come out as null.
    EXPECT_EQ(TextOf(vecCells[1]), "null");
    ASSERT_EQ(Reads().size(), 1u);
    const scripted::ReadCall& call = Reads()[0];
    EXPECT_EQ(call.tags, (std::vector<std::string>{"t3", "t1"}));
    EXPECT_EQ(call.length, 2);
    EXPECT_EQ(call.batch, runtime::String(u"B-17"));
    // 1661990400 seconds are 19236 whole days of 86400 seconds after the Unix epoch, which is
    // midnight on 1 September 2022.
    EXPECT_EQ(call.time.Ticks(), runtime::DateTime(2022, 9, 1, 0, 0, 0, runtime::DateTimeKind::Utc).Ticks());
    EXPECT_EQ(call.time.Kind(), runtime::DateTimeKind::Utc);
}

TEST_F(ReadsTest, BatchNameReachesTheAccessLibraryDecoded) {
    // In the ill-formed case 0xC3 announces a two-byte sequence, but 0x28 cannot continue one, so
    // the lone lead byte becomes U+FFFD and the "(" survives. The zero-byte case shows that the
    // name ends at its first zero.
    const struct {
        const char* what;
        const char* szBatch;
        runtime::String expected;
    } cases[] = {
        {"empty name", "", runtime::String(u"")},
        {"ill-formed UTF-8", "abc\xC3\x28", runtime::String(u"abc\uFFFD(")},
        {"bytes after a zero byte", "B-1\0junk", runtime::String(u"B-1")},
        {"non-ASCII", "Charge \xC3\x9F", runtime::String(u"Charge \u00DF")},
    };
    kelbo2_tag_struct* const tags[] = {m_hT1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kelbo2_vector_struct* hVector = kMarker;
        ASSERT_EQ(kelbo2_connectionReadBatchDataEx(m_hConnection, tags, 1, c.szBatch, 0, &hVector),
                  KELBO2_STATUS_OK);
        m_vectors.Adopt(hVector);
        ASSERT_FALSE(Reads().empty());
        // An empty name must arrive as an empty string, which the runtime tells apart from a null
        // one.
        EXPECT_FALSE(Reads().back().batch.IsNull());
        EXPECT_EQ(Reads().back().batch, c.expected);
        EXPECT_EQ(Reads().back().time.Ticks(), runtime::DateTime::UnixEpochTicks);
    }
}

TEST_F(ReadsTest, PlainBatchReadHintsWithTheMachineClock) {
    kelbo2_tag_struct* const tags[] = {m_hT1};
    kelbo2_vector_struct* hVector = kMarker;
    // The clock is read on both sides of the call, so the hint can be bounded without knowing the
    // exact second in which the read ran.
    const std::int64_t before = platform::CurrentUnixTime();
    ASSERT_EQ(kelbo2_connectionReadBatchData(m_hConnection, tags, 1, "B-17", &hVector), KELBO2_STATUS_OK);
    const std::int64_t after = platform::CurrentUnixTime();
    m_vectors.Adopt(hVector);

    ASSERT_EQ(Reads().size(), 1u);
    const runtime::DateTime hint = Reads()[0].time;
    EXPECT_EQ(hint.Kind(), runtime::DateTimeKind::Utc);
    // The remainder is zero only if the hint falls on a whole second, with no fraction carried
    // over from a finer clock.
    EXPECT_EQ((hint.Ticks() - runtime::DateTime::UnixEpochTicks) % runtime::TimeSpan::TicksPerSecond, 0);
    EXPECT_GE(hint.Ticks(), UtcAt(before).Ticks());
    EXPECT_LE(hint.Ticks(), UtcAt(after).Ticks());
    // The server's clock is not asked.
    EXPECT_EQ(CallsStartingWith("CurrentTime"), 0u);
}

}  // namespace
}  // namespace readstest
