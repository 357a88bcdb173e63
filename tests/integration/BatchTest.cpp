// Batches of the fixture historian through the plug-in loaded from disk:
// selection by hint, a running batch, batch lists, discrete data and a batch
// that does not exist.
#include <string>
#include <vector>

#include "tests/integration/EndToEnd.h"

namespace endtoend {
namespace {

using Cells = std::vector<CellValue>;

const char* const kReactor = "Plant/Reactor R1";

// The three parts are separated by zero bytes. They are built with std::string(1, '\0') because
// appending the literal "\0" would add nothing. For the running batch the text is B-200, a zero
// byte, the begin time, a zero byte and -1.
std::string BatchCell(const std::string& name, long long begin, long long end) {
    return name + std::string(1, '\0') + std::to_string(begin) + std::string(1, '\0') + std::to_string(end);
}

class Batches : public EndToEnd {};

// Two runs share the name B-100, so the hint decides: the latest run begun before it, or the
// earliest when none had begun. At kT0 + 350 the first run is over and the second starts only at
// kT0 + 400, so the first is chosen. The data read and the batch times must pick the same run.
TEST_F(Batches, HintSelectsAmongTwoBatchesOfOneName) {
    const auto tags = Tags({"Plant/Reactor R1/Temperature", "Plant/Reactor R1/Phase", "Plant/Reactor R1/Valve"});
    struct Case {
        const char* what;
        kelbo2_long hint;
        kelbo2_long begin, end;
        Cells values;
    };
    // The empty text and zero hint are fillers. Only the times and values of these two are copied
    // into the cases, where Null is expected for the valve in both runs.
    const Case first{"", 0, kT0 - 30, kT0 + 330, {Float(11.5f), Text("ok-1"), Null()}};
    const Case second{"", 0, kT0 + 400, kT0 + 700, {Float(12.5f), Text("ok-2"), Null()}};
    const std::vector<Case> cases = {
        {"inside the first run", kT0 + 100, first.begin, first.end, first.values},
        {"inside the second run", kT0 + 500, second.begin, second.end, second.values},
        {"between the runs: the latest begun before", kT0 + 350, first.begin, first.end, first.values},
        {"before both: the earliest", kT0 - 1000, first.begin, first.end, first.values},
        {"after both: the latest begun before", kT0 + 100000, second.begin, second.end, second.values},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kelbo2_vector_struct* hVector = nullptr;
        // An assertion that ends the test, because TakeCells needs a real vector. TakeCells also
        // frees it, so each round starts with nothing left over.
        ASSERT_EQ(F().connectionReadBatchDataEx(m_hConnection, tags.data(), 3, "B-100", c.hint, &hVector),
                  KELBO2_STATUS_OK);
        EXPECT_EQ(TakeCells(hVector), c.values);
        kelbo2_long begin = 0, end = 0;
        ASSERT_EQ(F().nodeGetBatchTimes(Node(kReactor), "B-100", c.hint, &begin, &end), KELBO2_STATUS_OK);
        EXPECT_EQ(begin, c.begin);
        EXPECT_EQ(end, c.end);
    }
}

TEST_F(Batches, RunningBatchHasNoEndAndItsRecordIsRead) {
    kelbo2_long begin = 0, end = 0;
    ASSERT_EQ(F().nodeGetBatchTimes(Node(kReactor), "B-200", kT0 + 900, &begin, &end), KELBO2_STATUS_OK);
    EXPECT_EQ(begin, kT0 + 800);
    // An end of -1 marks a batch that is still running.
    EXPECT_EQ(end, -1);

    const auto tags = Tags({"Plant/Reactor R1/Temperature", "Plant/Reactor R1/Pressure", "Plant/Reactor R1/Valve"});
    kelbo2_vector_struct* hVector = nullptr;
    ASSERT_EQ(F().connectionReadBatchDataEx(m_hConnection, tags.data(), 3, "B-200", kT0 + 900, &hVector),
              KELBO2_STATUS_OK);
    // The pressure of 3.25 comes from the batch record. The discrete read of the same batch
    // further down gives the sample 3.5, so mixing up the two sources would show.
    EXPECT_EQ(TakeCells(hVector), (Cells{Float(13.5f), Float(3.25f), Null()}));
}

TEST_F(Batches, ActiveBatchListsOverlapTheRangeInBeginOrder) {
    const CellValue firstRun = Text(BatchCell("B-100", kT0 - 30, kT0 + 330));
    const CellValue secondRun = Text(BatchCell("B-100", kT0 + 400, kT0 + 700));
    const CellValue running = Text(BatchCell("B-200", kT0 + 800, -1));
    struct Case {
        const char* node;
        kelbo2_long from, to;
        Cells batches;
    };
    // For kT0 + 650 to kT0 + 810 the second run still counts, as it ends at kT0 + 700, and B-200
    // counts as it begins at kT0 + 800; the first run ended at kT0 + 330. The name Charge-Ä1 is
    // written as two literals because a hex escape would otherwise take the digit 1 as part of
    // itself.
    const std::vector<Case> cases = {
        {kReactor, 0, 0x7FFFFFFF, {firstRun, secondRun, running}},
        {kReactor, kT0 + 340, kT0 + 390, {}},  // between two runs
        {kReactor, kT0 + 650, kT0 + 810, {secondRun, running}},
        {kReactor, kT0 + 5000, kT0 + 5000, {running}},  // a running batch stays active
        {"Plant/K\xC3\xBChlung", 0, 0x7FFFFFFF, {Text(BatchCell("Charge-\xC3\x84" "1", kT0 + 100, kT0 + 200))}},
        {"Plant", 0, 0x7FFFFFFF, {}},  // batches belong to their own node only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.node) + " from " + std::to_string(c.from) + " to " + std::to_string(c.to));
        kelbo2_vector_struct* hVector = nullptr;
        ASSERT_EQ(F().nodeGetActiveBatches(Node(c.node), c.from, c.to, &hVector), KELBO2_STATUS_OK);
        EXPECT_EQ(TakeCells(hVector), c.batches);
    }
}

TEST_F(Batches, DiscreteDataHoldsTheSamplesWithinTheBatchPerTag) {
    const auto tags = Tags({"Plant/Reactor R1/Temperature", "Plant/Reactor R1/Valve", "Plant/Reactor R1/Phase",
                            "Plant/K\xC3\xBChlung/Leer", "Plant/Reactor R1/Pressure"});
    struct Case {
        const char* batch;
        kelbo2_long hint;
        std::vector<Cells> data;
    };
    // Each row holds one list per tag, in the order of the tags above. The lists may differ in
    // length, and a tag without samples in the batch gives an empty vector, not an error.
    const std::vector<Case> cases = {
        {"B-100", kT0, {{Float(10), Float(20)}, {Float(0), Float(1)}, {Text("heat"), Text("hold")}, {}, {Float(1.5f)}}},
        {"B-100", kT0 + 500, {{Float(80)}, {Float(0)}, {}, {}, {}}},
        {"B-200", kT0 + 900, {{}, {}, {}, {}, {Float(3.5f)}}},  // running: to its open end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.batch) + " at " + std::to_string(c.hint));
        std::vector<kelbo2_vector_struct*> vectors(tags.size(), nullptr);
        ASSERT_EQ(F().connectionReadDiscreteData(m_hConnection, tags.data(), static_cast<unsigned>(tags.size()),
                                                 c.batch, c.hint, vectors.data()),
                  KELBO2_STATUS_OK);
        // Taking the cells also frees the vector, so the loop must visit every tag.
        for (std::size_t t = 0; t < tags.size(); ++t) EXPECT_EQ(TakeCells(vectors[t]), c.data[t]) << "tag " << t;
    }
}

TEST_F(Batches, UnknownBatchFailsWithoutOutputAndTheConnectionStaysUsable) {
    const auto tags = Tags({"Plant/Reactor R1/Temperature", "Plant/Reactor R1/Phase"});
    // The address of an unrelated object serves as a value the plug-in would not return as a
    // vector. It is only compared, never dereferenced, and shows whether a failed call wrote to
    // its output.
    kelbo2_vector_struct* const hMarker = reinterpret_cast<kelbo2_vector_struct*>(&m_hConnection);
    kelbo2_vector_struct* hVector = hMarker;
    EXPECT_EQ(F().connectionReadBatchDataEx(m_hConnection, tags.data(), 2, "B-999", kT0, &hVector),
              KELBO2_STATUS_ERROR);
    EXPECT_EQ(hVector, hMarker);
    kelbo2_vector_struct* vectors[2] = {hMarker, hMarker};
    EXPECT_EQ(F().connectionReadDiscreteData(m_hConnection, tags.data(), 2, "B-999", kT0, vectors),
              KELBO2_STATUS_ERROR);
    EXPECT_EQ(vectors[0], hMarker);
    EXPECT_EQ(vectors[1], hMarker);
    // The 7s play the part of the marker for plain numbers: they must survive the failed call.
    kelbo2_long begin = 7, end = 7;
    EXPECT_EQ(F().nodeGetBatchTimes(Node(kReactor), "B-999", kT0, &begin, &end), KELBO2_STATUS_ERROR);
    EXPECT_EQ(begin, 7);
    EXPECT_EQ(end, 7);

    // The same connection still reads.
    ASSERT_EQ(F().connectionReadCurrentData(m_hConnection, tags.data(), 2, &hVector), KELBO2_STATUS_OK);
    // Without the assertion before it, a failed read would leave the marker in hVector and
    // TakeCells would treat it as a vector.
    EXPECT_EQ(TakeCells(hVector), (Cells{Float(80), Text("hold")}));
    ASSERT_EQ(F().connectionReadBatchDataEx(m_hConnection, tags.data(), 2, "B-100", kT0, &hVector), KELBO2_STATUS_OK);
    EXPECT_EQ(TakeCells(hVector), (Cells{Float(11.5f), Text("ok-1")}));
}

}  // namespace
}  // namespace endtoend
