/*
 * Checks the two batch queries of a node, the list of batches in a time range and the begin and
 * end of one named batch, from the C call to a scripted access library and back. Tests script the
 * unit's answer, make the call, and compare the status, the outputs and what the script was asked.
 * Outputs start as markers, so one left alone can be told from one written. The list carries times
 * as decimal text, while the single lookup returns numbers narrowed to 32 bits.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/reads/ReadsFixture.h"
#include "access/BatchInfo.h"

namespace readstest {
namespace {

using runtime::DateTime;
using runtime::DateTimeKind;

// In Unix seconds these two are 1661990400 and 1662076800, 86400 apart; the tests use the numbers
// on the C side and the constants on the script side.
const DateTime kSep1 = DateTime(2022, 9, 1, 0, 0, 0, DateTimeKind::Utc);
const DateTime kSep2 = DateTime(2022, 9, 2, 0, 0, 0, DateTimeKind::Utc);
// One second past the last time a signed 32-bit count can hold.
const DateTime k2038 = DateTime(2038, 1, 19, 3, 14, 8, DateTimeKind::Utc);

// Takes the length explicitly because a std::string made from a bare pointer would stop at the
// first zero byte, and the packed records contain such bytes.
std::string Bytes(const char* text, std::size_t length) { return std::string(text, length); }

// Each record becomes one string cell: name, begin and end, with a zero byte between them. A
// default DateTime and MaxValue both come out as -1, while a real time before 1970 keeps its
// value, here -86400. Null and empty names look alike, and the repeated B-17 record must appear
// twice.
TEST_F(ReadsTest, BatchListPacksNameBeginAndEndOfEveryRecordInOrder) {
    const std::vector<orvid::BatchInfo> records = {
        {runtime::String(u"B-17"), kSep1, kSep2},
        {runtime::String(), UtcAt(-86400), UtcAt(0)},
        {runtime::String(u""), DateTime(), kSep1},
        {runtime::String(u"running"), kSep2, DateTime::MaxValue()},
        {runtime::String(u"late"), kSep2, k2038},
        {runtime::String(u"B-17"), kSep1, kSep2},
    };
    UnitScript().OnActiveBatches([&records](DateTime, DateTime) {
        return std::make_shared<orvid::BatchInfoList>(records);
    });
    kelbo2_vector_struct* hVector = kMarker;
    ASSERT_EQ(kelbo2_nodeGetActiveBatches(m_hUnit, 1661990400, 1662076800, &hVector), KELBO2_STATUS_OK);
    m_vectors.Adopt(hVector);

    std::vector<std::string> texts;
    for (const Cell& cell : Cells(hVector)) {
        EXPECT_EQ(cell.type, KELBO2_VALUE_STRING);
        texts.push_back(cell.text);
    }
    // The length is 4 + 1 + 10 + 1 + 10 = 26, with no zero byte counted after the last field. The
    // literals are split after each \0 because digits directly behind it would join the escape:
    // \01661990400 would begin with the single character \016.
    const std::string b17 = Bytes("B-17\0" "1661990400\0" "1662076800", 26);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         b17,
                         Bytes("\0" "-86400\0" "0", 9),
                         Bytes("\0" "-1\0" "1661990400", 14),
                         Bytes("running\0" "1662076800\0" "-1", 21),
                         Bytes("late\0" "1662076800\0" "2147483648", 26),
                         b17,
                     }));
}

// The range 0 to 0 shows that an end equal to the start is accepted and that 0 means the epoch
// itself, not a missing time.
TEST_F(ReadsTest, BatchListPassesTheRangeOnUnchanged) {
    std::vector<std::pair<DateTime, DateTime>> ranges;
    UnitScript().OnActiveBatches([&ranges](DateTime start, DateTime end) {
        ranges.emplace_back(start, end);
        return nullptr;
    });
    for (const auto& range : {std::pair<kelbo2_long, kelbo2_long>{0, 0}, {1661990400, 1662076800}}) {
        kelbo2_vector_struct* hVector = kMarker;
        ASSERT_EQ(kelbo2_nodeGetActiveBatches(m_hUnit, range.first, range.second, &hVector), KELBO2_STATUS_OK);
        m_vectors.Adopt(hVector);
        // No list is no failure: an empty vector.
        unsigned int uLength = 99;
        // The length is preset to 99 so that a call that wrote nothing could not pass for an empty
        // vector.
        EXPECT_EQ(kelbo2_vectorGetLength(hVector, &uLength), KELBO2_STATUS_OK);
        EXPECT_EQ(uLength, 0u);
    }
    // Exactly one query per call, in call order, so the indexes below match the two ranges above.
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].first.Ticks(), DateTime::UnixEpochTicks);
    EXPECT_EQ(ranges[0].second.Ticks(), DateTime::UnixEpochTicks);
    EXPECT_EQ(ranges[0].first.Kind(), DateTimeKind::Utc);
    EXPECT_EQ(ranges[1].first.Ticks(), kSep1.Ticks());
    EXPECT_EQ(ranges[1].second.Ticks(), kSep2.Ticks());
}

// Both a raised runtime exception and exhausted memory must end as a plain error status, with the
// caller's handle still holding its marker.
TEST_F(ReadsTest, BatchListFailureWritesNothing) {
    for (scripted::Fault fault : {scripted::Fault::Raise("server gone"), scripted::Fault::BadAlloc()}) {
        UnitScript().OnActiveBatches([fault](DateTime, DateTime) -> runtime::Ref<orvid::BatchInfoList> {
            fault.Apply();
            return nullptr;
        });
        kelbo2_vector_struct* hVector = kMarker;
        EXPECT_EQ(kelbo2_nodeGetActiveBatches(m_hUnit, 0, 10, &hVector), KELBO2_STATUS_ERROR);
        EXPECT_EQ(hVector, kMarker);
    }
}

// The cases share one handle, captured by reference, so a write by one of them shows at once in
// the check after it. An end before the start is refused from a single second on: 10 to 9 fails,
// although equal times pass.
TEST_F(ReadsTest, BatchListRefusesBadArgumentsWithoutAsking) {
    kelbo2_vector_struct* hVector = kMarker;
    const struct {
        const char* what;
        std::function<kelbo2_status_enum()> call;
    } cases[] = {
        {"null node", [&] { return kelbo2_nodeGetActiveBatches(nullptr, 0, 10, &hVector); }},
        {"start before 1970", [&] { return kelbo2_nodeGetActiveBatches(m_hUnit, -1, 10, &hVector); }},
        {"end before 1970", [&] { return kelbo2_nodeGetActiveBatches(m_hUnit, 0, -1, &hVector); }},
        {"end a second before start", [&] { return kelbo2_nodeGetActiveBatches(m_hUnit, 10, 9, &hVector); }},
        {"null out-pointer", [&] { return kelbo2_nodeGetActiveBatches(m_hUnit, 0, 10, nullptr); }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        EXPECT_EQ(testCase.call(), KELBO2_STATUS_INVALID_ARGUMENT);
        EXPECT_EQ(hVector, kMarker);
    }
    // The count covers all the cases together: the arguments have to be checked before the unit is
    // asked.
    EXPECT_EQ(CallsStartingWith("Node Unit.GetActiveBatches"), 0u);
}

// Unlike the list, this call cuts times to a signed 32-bit count. 2038-01-19 03:14:08 is
// 2147483648, one more than fits, and wraps to -2147483648. That also makes -1 the answer for both
// an open end and an unknown batch. The smallest value is written as -2147483647 - 1 because
// 2147483648 itself does not fit a 32-bit int.
TEST_F(ReadsTest, BatchTimesAreNarrowedUnixSeconds) {
    const struct {
        const char* what;
        DateTime begin, end;
        kelbo2_long expectedStart, expectedEnd;
    } cases[] = {
        {"B-17", kSep1, kSep2, 1661990400, 1662076800},
        {"running batch", kSep1, DateTime::MaxValue(), 1661990400, -1},
        {"ends after 2038-01-19 03:14:07", kSep1, k2038, 1661990400, -2147483647 - 1},
        {"unknown batch given as zero ticks", DateTime(), DateTime(), -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the script of the previous case; the lambda refers to the current case, so the
        // call has to happen within the same pass of the loop.
        UnitScript().OnBatchInfo([&c](const runtime::String& name, DateTime) {
            return orvid::BatchInfo{name, c.begin, c.end};
        });
        kelbo2_long timeStart = kTimeMarker;
        kelbo2_long timeEnd = kTimeMarker;
        ASSERT_EQ(kelbo2_nodeGetBatchTimes(m_hUnit, "B-17", 1661990400, &timeStart, &timeEnd), KELBO2_STATUS_OK);
        EXPECT_EQ(timeStart, c.expectedStart);
        EXPECT_EQ(timeEnd, c.expectedEnd);
    }
}

// An empty name must arrive as an empty string, not a null one. In the second name the byte C3
// opens a two-byte UTF-8 sequence that 28 cannot continue, so C3 becomes U+FFFD and 28 survives as
// an opening parenthesis.
TEST_F(ReadsTest, BatchTimesPassNameAndHintDecoded) {
    std::vector<std::pair<runtime::String, DateTime>> asked;
    UnitScript().OnBatchInfo([&asked](const runtime::String& name, DateTime hint) {
        asked.emplace_back(name, hint);
        return orvid::BatchInfo{name, kSep1, kSep2};
    });
    kelbo2_long timeStart = kTimeMarker;
    kelbo2_long timeEnd = kTimeMarker;
    ASSERT_EQ(kelbo2_nodeGetBatchTimes(m_hUnit, "", 0, &timeStart, &timeEnd), KELBO2_STATUS_OK);
    ASSERT_EQ(kelbo2_nodeGetBatchTimes(m_hUnit, "abc\xC3\x28", 1661990400, &timeStart, &timeEnd), KELBO2_STATUS_OK);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(asked[0].first.IsNull());
    EXPECT_EQ(asked[0].first, runtime::String(u""));
    EXPECT_EQ(asked[0].second.Ticks(), DateTime::UnixEpochTicks);
    EXPECT_EQ(asked[0].second.Kind(), DateTimeKind::Utc);
    EXPECT_EQ(asked[1].first, runtime::String(u"abc\uFFFD("));
    EXPECT_EQ(asked[1].second.Ticks(), kSep1.Ticks());
}

TEST_F(ReadsTest, BatchTimesFailureWritesNeitherTime) {
    // Unscripted, the lookup raises as for a batch that does not exist.
    kelbo2_long timeStart = kTimeMarker;
    kelbo2_long timeEnd = kTimeMarker;
    EXPECT_EQ(kelbo2_nodeGetBatchTimes(m_hUnit, "none", 0, &timeStart, &timeEnd), KELBO2_STATUS_ERROR);
    EXPECT_EQ(timeStart, kTimeMarker);
    EXPECT_EQ(timeEnd, kTimeMarker);
    // One recorded lookup shows that the error came from the access library and not from the
    // argument checks.
    EXPECT_EQ(CallsStartingWith("Node Unit.GetBatchInfo"), 1u);
}

// With one out-pointer null, the other, valid one must stay unwritten too, so both pointers have
// to be checked before either time is stored.
TEST_F(ReadsTest, BatchTimesRefuseBadArgumentsWithoutAsking) {
    kelbo2_long timeStart = kTimeMarker;
    kelbo2_long timeEnd = kTimeMarker;
    const struct {
        const char* what;
        std::function<kelbo2_status_enum()> call;
    } cases[] = {
        {"null node", [&] { return kelbo2_nodeGetBatchTimes(nullptr, "B", 0, &timeStart, &timeEnd); }},
        {"null name", [&] { return kelbo2_nodeGetBatchTimes(m_hUnit, nullptr, 0, &timeStart, &timeEnd); }},
        {"hint before 1970", [&] { return kelbo2_nodeGetBatchTimes(m_hUnit, "B", -1, &timeStart, &timeEnd); }},
        {"null start", [&] { return kelbo2_nodeGetBatchTimes(m_hUnit, "B", 0, nullptr, &timeEnd); }},
        {"null end", [&] { return kelbo2_nodeGetBatchTimes(m_hUnit, "B", 0, &timeStart, nullptr); }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        EXPECT_EQ(testCase.call(), KELBO2_STATUS_INVALID_ARGUMENT);
        EXPECT_EQ(timeStart, kTimeMarker);
        EXPECT_EQ(timeEnd, kTimeMarker);
    }
    EXPECT_EQ(CallsStartingWith("Node Unit.GetBatchInfo"), 0u);
}

}  // namespace
}  // namespace readstest
