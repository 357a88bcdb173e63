/*
 * Checks the historical reads from the C interface down to the call that reaches the access
 * library. A test scripts through Script().readHistorical what the library does to the rows it is
 * given, presets the host's array with kMarker and then reads. The vectors show how rows were
 * converted, surviving markers show which elements were left alone, and Reads() shows the tags,
 * times and row sizes passed on. Handles from a successful read go to m_vectors before their cells
 * are examined.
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

// Slot t of row r: 100 * r plus the tag's number, so a cell shows both the
// observation and the tag it came from.
void FillByRowAndTag(const runtime::Ref<orvid::ITagArray>& hTags, const runtime::Ref<orvid::ObjectArrayArray>& hRows) {
    for (std::int32_t r = 0; r < hRows->Length(); ++r) {
        for (std::int32_t t = 0; t < hTags->Length(); ++t) {
            // The last character of the label is the tag's number, so t2 in row 3 gets 302. This
            // holds only for labels that end in a single digit.
            const double tagNumber = LabelOf((*hTags)[t]).back() - '0';
            (*(*hRows)[r])[t] = runtime::Object::BoxDouble(100.0 * r + tagNumber);
        }
    }
}

std::vector<std::vector<float>> Floats(const std::vector<kelbo2_vector_struct*>& vecVectors) {
    std::vector<std::vector<float>> rows;
    for (kelbo2_vector_struct* hVector : vecVectors) {
        rows.emplace_back();
        // FillByRowAndTag never produces a negative number, so a cell of another type, such as
        // null, stands out as -1 in the comparison.
        for (const Cell& cell : Cells(hVector)) rows.back().push_back(cell.type == KELBO2_VALUE_FLOAT ? cell.value : -1);
    }
    return rows;
}

TEST_F(ReadsTest, HistoricalReadGivesOneVectorPerObservationWithOneCellPerTag) {
    Script().readHistorical = [](const auto& hTags, const auto& hRows, auto, auto) { FillByRowAndTag(hTags, hRows); };
    // The tags are passed out of numerical order, so a read that sorted them would give {1, 2}
    // instead of {2, 1} in the first row.
    kelbo2_tag_struct* const tags[] = {m_hT2, m_hT1};
    std::vector<kelbo2_vector_struct*> vecOut(5, kMarker);
    ASSERT_EQ(kelbo2_connectionReadHistoricalDataEx(m_hConnection, tags, 2, 1000, 60, 5, vecOut.data()),
              KELBO2_STATUS_OK);
    m_vectors.AdoptAll(vecOut);

    EXPECT_EQ(Floats(vecOut), (std::vector<std::vector<float>>{{2, 1}, {102, 101}, {202, 201}, {302, 301}, {402, 401}}));
    ASSERT_EQ(Reads().size(), 1u);
    const scripted::ReadCall& call = Reads()[0];
    EXPECT_EQ(call.tags, (std::vector<std::string>{"t2", "t1"}));
    EXPECT_EQ(call.rowLengths, (std::vector<std::int32_t>{2, 2, 2, 2, 2}));
    // The host's seconds have to arrive as runtime ticks in UTC: the start 1000 as that instant,
    // the spacing 60 as 60 times TicksPerSecond.
    EXPECT_EQ(call.time.Ticks(), UtcAt(1000).Ticks());
    EXPECT_EQ(call.time.Kind(), runtime::DateTimeKind::Utc);
    EXPECT_EQ(call.interval.Ticks(), 60 * runtime::TimeSpan::TicksPerSecond);
}

// Two billion observations need about a terabyte: more than any machine these
// tests run on has, so the read is refused before anything is allocated or
// asked of the access library.  Nothing is written to the host's array, which
// is why one element suffices here.
TEST_F(ReadsTest, HistoricalReadBeyondTheMachinesMemoryFailsBeforeTheAccessLibraryIsAsked) {
    kelbo2_tag_struct* const tags[] = {m_hT1, m_hT2, m_hT3};
    kelbo2_vector_struct* hOut = kMarker;
    // The count lies below 2^31, so the runtime's limit on array lengths does not apply and the
    // refusal comes from the memory needed.
    EXPECT_EQ(kelbo2_connectionReadHistoricalDataEx(m_hConnection, tags, 3, 1000, 60, 2000000000u, &hOut),
              KELBO2_STATUS_ERROR);
    EXPECT_EQ(hOut, kMarker);
    EXPECT_TRUE(Reads().empty());
}

TEST_F(ReadsTest, SinglePointReadIsOneObservationWithNoSpacing) {
    Script().readHistorical = [](const auto& hTags, const auto& hRows, auto, auto) { FillByRowAndTag(hTags, hRows); };
    kelbo2_tag_struct* const tags[] = {m_hT3, m_hT1, m_hT2};
    // Three elements for one expected vector: a read that wrote a handle per tag instead of per
    // observation would overwrite the last two markers.
    std::vector<kelbo2_vector_struct*> vecOut(3, kMarker);
    ASSERT_EQ(kelbo2_connectionReadHistoricalData(m_hConnection, tags, 3, 7, vecOut.data()), KELBO2_STATUS_OK);
    // Only the first element is a handle; the others still hold the marker and must not be
    // adopted.
    m_vectors.Adopt(vecOut[0]);

    EXPECT_EQ(Floats({vecOut[0]}), (std::vector<std::vector<float>>{{3, 1, 2}}));
    EXPECT_EQ(vecOut[1], kMarker);
    EXPECT_EQ(vecOut[2], kMarker);
    ASSERT_EQ(Reads().size(), 1u);
    EXPECT_EQ(Reads()[0].rowLengths, (std::vector<std::int32_t>{3}));
    EXPECT_EQ(Reads()[0].time.Ticks(), UtcAt(7).Ticks());
    EXPECT_EQ(Reads()[0].interval.Ticks(), 0);
}

// Zero is the lowest value accepted for both time and spacing, as -1 is refused for either. Zero
// spacing still gives as many rows as were asked for, here three.
TEST_F(ReadsTest, HistoricalReadAcceptsTheEpochAndZeroSpacing) {
    kelbo2_tag_struct* const tags[] = {m_hT1};
    std::vector<kelbo2_vector_struct*> vecOut(3, kMarker);
    ASSERT_EQ(kelbo2_connectionReadHistoricalDataEx(m_hConnection, tags, 1, 0, 0, 3, vecOut.data()), KELBO2_STATUS_OK);
    m_vectors.AdoptAll(vecOut);

    // Left unfilled, every cell is null.
    for (kelbo2_vector_struct* hVector : vecOut) EXPECT_EQ(TextOf(Cells(hVector).at(0)), "null");
    ASSERT_EQ(Reads().size(), 1u);
    EXPECT_EQ(Reads()[0].time.Ticks(), runtime::DateTime::UnixEpochTicks);
    EXPECT_EQ(Reads()[0].interval.Ticks(), 0);
    EXPECT_EQ(Reads()[0].length, 3);
}

// The script alters the row array itself: row 0 is filled in part, row 1 becomes null and row 2 is
// replaced. Conversion has to look at the rows after the call and give one cell per tag whatever
// it finds, so the null row turns into three null cells.
TEST_F(ReadsTest, ReplacedRowsAreConvertedAsTheyNowAre) {
    Script().readHistorical = [](const auto&, const auto& hRows, auto, auto) {
        (*(*hRows)[0])[0] = runtime::Object::BoxSingle(1.5f);
        (*hRows)[1] = nullptr;
        // Four slots for three tags: slot 2 stays unset and reads as null, and slot 3 must not
        // show up in the result.
        auto hLonger = runtime::NewArray<runtime::Object>(4);
        (*hLonger)[0] = runtime::Object::BoxString(runtime::String(u"new"));
        (*hLonger)[1] = runtime::Object::BoxDouble(2.5);
        (*hLonger)[3] = runtime::Object::BoxString(runtime::String(u"beyond the tags"));
        (*hRows)[2] = hLonger;
    };
    kelbo2_tag_struct* const tags[] = {m_hT1, m_hT2, m_hT3};
    std::vector<kelbo2_vector_struct*> vecOut(3, kMarker);
    ASSERT_EQ(kelbo2_connectionReadHistoricalDataEx(m_hConnection, tags, 3, 50, 1, 3, vecOut.data()),
              KELBO2_STATUS_OK);
    m_vectors.AdoptAll(vecOut);

    std::vector<std::vector<std::string>> rows;
    for (kelbo2_vector_struct* hVector : vecOut) {
        rows.emplace_back();
        for (const Cell& cell : Cells(hVector)) rows.back().push_back(TextOf(cell));
    }
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"f:1.500000", "null", "null"},
                                                           {"null", "null", "null"},
                                                           {"s:new", "f:2.500000", "null"}}));
}

// The memory of runtime rows that the read has let go of takes the cells of
// later rows; a row that the access library still holds keeps its block,
// with its slots as they were, however the read goes on.  Rows are kept from
// the first block and from one further on, over a read of several blocks.
TEST_F(ReadsTest, RowsTheAccessLibraryKeepsStayIntactWhenTheReadReusesItsMemory) {
    constexpr unsigned int kObservations = 100000;
    std::vector<runtime::Ref<runtime::ObjectArray>> vecKept;
    Script().readHistorical = [&vecKept](const auto&, const auto& hRows, auto, auto) {
        // Every slot holds its row's number, so memory reused too early would show up as the
        // number of another row.
        for (std::int32_t r = 0; r < hRows->Length(); ++r) {
            for (runtime::Object& slot : *(*hRows)[r]) slot = runtime::Object::BoxDouble(r);
        }
        // The copied references keep these three rows alive after the read returns, as vecKept is
        // declared outside the script.
        for (const std::int32_t r : {5, 40000, 40001}) vecKept.push_back((*hRows)[r]);
    };
    kelbo2_tag_struct* const tags[] = {m_hT1, m_hT2, m_hT3};
    std::vector<kelbo2_vector_struct*> vecOut(kObservations, kMarker);
    ASSERT_EQ(kelbo2_connectionReadHistoricalDataEx(m_hConnection, tags, 3, 50, 1, kObservations, vecOut.data()),
              KELBO2_STATUS_OK);
    m_vectors.AdoptAll(vecOut);
    // Cell 2 belongs to the last tag. Row numbers up to 99999 are exact in a float, which is exact
    // for whole numbers up to 2^24, so plain equality will do.
    for (unsigned int r = 0; r < kObservations; ++r) {
        float fValue = -1.0f;
        ASSERT_EQ(kelbo2_vectorGetFloat(vecOut[r], 2, &fValue), KELBO2_STATUS_OK) << r;
        ASSERT_EQ(fValue, static_cast<float>(r));
    }
    ASSERT_EQ(vecKept.size(), 3u);
    const std::int32_t kKeptRows[] = {5, 40000, 40001};
    // The kept rows are examined only after the whole read, when the memory of the others has had
    // its chance to be reused.
    for (std::size_t k = 0; k < vecKept.size(); ++k) {
        ASSERT_EQ(vecKept[k]->Length(), 3);
        for (const runtime::Object& slot : *vecKept[k]) {
            ASSERT_EQ(slot.GetTypeCode(), runtime::TypeCode::Double);
            EXPECT_EQ(slot.UnboxDouble(), kKeptRows[k]);
        }
    }
}

// The first three rows convert without trouble and only the fourth is a slot short. The untouched
// markers therefore show that handles reach the host's array only once all rows have been
// converted. A row that is too long or null is accepted, as ReplacedRowsAreConvertedAsTheyNowAre
// shows.
TEST_F(ReadsTest, ShortLastRowFailsTheReadAndWritesNoElement) {
    Script().readHistorical = [](const auto& hTags, const auto& hRows, auto, auto) {
        for (std::int32_t r = 0; r < hRows->Length(); ++r) {
            for (std::int32_t t = 0; t < hTags->Length(); ++t) {
                (*(*hRows)[r])[t] = runtime::Object::BoxString(runtime::String(u"converted before the failure"));
            }
        }
        const std::int32_t last = hRows->Length() - 1;
        auto hShorter = runtime::NewArray<runtime::Object>(hTags->Length() - 1);
        (*hRows)[last] = hShorter;
    };
    kelbo2_tag_struct* const tags[] = {m_hT1, m_hT2};
    std::vector<kelbo2_vector_struct*> vecOut(4, kMarker);
    EXPECT_EQ(kelbo2_connectionReadHistoricalDataEx(m_hConnection, tags, 2, 50, 1, 4, vecOut.data()),
              KELBO2_STATUS_ERROR);
    EXPECT_EQ(vecOut, std::vector<kelbo2_vector_struct*>(4, kMarker));
}

TEST_F(ReadsTest, SeriesBeyondTheRuntimeArrayLimitIsAnError) {
    kelbo2_tag_struct* const tags[] = {m_hT1};
    // 2^31 is one more than a signed 32-bit length can hold, and 2^32 - 1 is the largest count a
    // host can pass. Taken as signed they would be -2147483648 and -1, so the check has to come
    // before any such conversion.
    for (unsigned int uNumObservations : {2147483648u, 4294967295u}) {
        SCOPED_TRACE(uNumObservations);
        // Nothing is written on failure, so one slot suffices.
        kelbo2_vector_struct* hVector = kMarker;
        EXPECT_EQ(kelbo2_connectionReadHistoricalDataEx(m_hConnection, tags, 1, 0, 1, uNumObservations, &hVector),
                  KELBO2_STATUS_ERROR);
        EXPECT_EQ(hVector, kMarker);
    }
    // The refusal has to come before the access library is asked, so no read is recorded for
    // either count.
    EXPECT_TRUE(Reads().empty());
}

}  // namespace
}  // namespace readstest
