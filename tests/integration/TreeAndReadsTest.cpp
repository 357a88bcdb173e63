// The tree and the current and historical reads of the fixture historian,
// through the plug-in loaded from disk.
#include <string>
#include <vector>

#include "tests/integration/EndToEnd.h"

namespace endtoend {
namespace {

using Cells = std::vector<CellValue>;

TEST(PluginFile, ExportsEveryFunctionOfTheInterface) {
    EXPECT_EQ(Plugin().resolved, 41);
}

class TreeAndReads : public EndToEnd {
protected:
    // name{tags}[child nodes], depth first, in the order the plug-in gives.
    std::string Dump(kelbo2_node_struct* hNode) const {
        kelbo2_string_struct* hName = nullptr;
        Require(F().nodeGetName(hNode, &hName), "kelbo2_nodeGetName");
        std::string text = Take(hName) + "{";
        unsigned int uTags = 0, uNodes = 0;
        Require(F().nodeGetNumTags(hNode, &uTags), "kelbo2_nodeGetNumTags");
        for (unsigned int i = 0; i < uTags; ++i) {
            kelbo2_tag_struct* hTag = nullptr;
            Require(F().nodeGetTag(hNode, i, &hTag), "kelbo2_nodeGetTag");
            Require(F().tagGetName(hTag, &hName), "kelbo2_tagGetName");
            text += (i ? "," : "") + Take(hName);
        }
        text += "}[";
        Require(F().nodeGetNumNodes(hNode, &uNodes), "kelbo2_nodeGetNumNodes");
        for (unsigned int i = 0; i < uNodes; ++i) {
            kelbo2_node_struct* hChild = nullptr;
            Require(F().nodeGetNode(hNode, i, &hChild), "kelbo2_nodeGetNode");
            text += (i ? "," : "") + Dump(hChild);
        }
        return text + "]";
    }
};

TEST_F(TreeAndReads, TreeHasTheFixtureShapeInPositionOrderWithUtf8Names) {
    unsigned int uCount = 0;
    ASSERT_EQ(F().connectionGetNumNodes(m_hConnection, &uCount), KELBO2_STATUS_OK);
    std::string tree;
    for (unsigned int i = 0; i < uCount; ++i) {
        kelbo2_node_struct* hNode = nullptr;
        ASSERT_EQ(F().connectionGetNode(m_hConnection, i, &hNode), KELBO2_STATUS_OK);
        tree += (i ? "," : "") + Dump(hNode);
    }
    EXPECT_EQ(tree,
              "Plant{}[Reactor R1{Temperature,Valve,Phase,Count,Pressure}[],"
              "K\xC3\xBChlung{Temperatur \xC2\xB0" "C,Leer}[]],"
              "Utilities{}[\xE5\x8F\x8D\xE5\xBF\x9C\xE5\x99\xA8{Level,Note}[]]");
}

TEST_F(TreeAndReads, CurrentValuesAndUpdateTimesOfEveryKindOfTag) {
    const std::vector<std::string> paths = {
        "Plant/Reactor R1/Temperature", "Plant/Reactor R1/Valve",        "Plant/Reactor R1/Phase",
        "Plant/Reactor R1/Count",       "Plant/Reactor R1/Pressure",     "Plant/K\xC3\xBChlung/Temperatur \xC2\xB0" "C",
        "Plant/K\xC3\xBChlung/Leer",    "Plant/Reactor R1/Temperature",
    };
    const auto tags = Tags(paths);
    kelbo2_vector_struct* hVector = nullptr;
    ASSERT_EQ(F().connectionReadCurrentData(m_hConnection, tags.data(), static_cast<unsigned>(tags.size()), &hVector),
              KELBO2_STATUS_OK);
    // The module boxes the integer tag's value as a double, so it arrives as
    // a float cell; the tag without samples has no value and no update time.
    EXPECT_EQ(TakeCells(hVector), (Cells{Float(80), Float(0), Text("hold"), Float(7), Float(3.5f), Float(-4.25f),
                                         Null(), Float(80)}));

    const std::vector<kelbo2_long> expectedUpdates = {
        kT0 + 660, kT0 + 480, kT0 + 300, kT0 + 200, kT0 + 850 /* from 850.750 s */, kT0 + 30, -1, kT0 + 660};
    for (std::size_t i = 0; i < tags.size(); ++i) {
        kelbo2_long timeUpdate = 12345;
        ASSERT_EQ(F().tagGetUpdateTime(tags[i], &timeUpdate), KELBO2_STATUS_OK) << paths[i];
        EXPECT_EQ(timeUpdate, expectedUpdates[i]) << paths[i];
    }
}

TEST_F(TreeAndReads, HistoryInterpolatesAcrossTheGapHoldsStepsAndKeepsTheLastValue) {
    const auto tags = Tags({"Plant/Reactor R1/Temperature", "Plant/Reactor R1/Valve", "Plant/Reactor R1/Phase"});
    constexpr unsigned int kCount = 8;
    kelbo2_vector_struct* rows[kCount + 1] = {};
    kelbo2_vector_struct* const hGuard = reinterpret_cast<kelbo2_vector_struct*>(&rows);
    rows[kCount] = hGuard;
    // From a minute before the first sample, every two minutes, to two
    // minutes past Temperature's last sample at 660 s.
    ASSERT_EQ(F().connectionReadHistoricalDataEx(m_hConnection, tags.data(), 3, kT0 - 60, 120, kCount, rows),
              KELBO2_STATUS_OK);
    EXPECT_EQ(rows[kCount], hGuard) << "a slot past the count was written";
    const std::vector<Cells> expected = {
        {Null(), Null(), Null()},                  // -60 s: before any sample
        {Float(20), Float(0), Text("heat")},       //  60 s: on a sample
        {Float(32), Float(1), Text("heat")},       // 180 s: inside the gap; the step tag holds 1
        {Float(44), Float(1), Text("hold")},       // 300 s
        {Float(56), Float(1), Text("hold")},       // 420 s
        {Float(68), Float(0), Text("hold")},       // 540 s
        {Float(80), Float(0), Text("hold")},       // 660 s: the last sample
        {Float(80), Float(0), Text("hold")},       // 780 s: beyond it, the last value
    };
    for (unsigned int r = 0; r < kCount; ++r) EXPECT_EQ(TakeCells(rows[r]), expected[r]) << "observation " << r;
}

TEST_F(TreeAndReads, SinglePointHistoryReadsOneObservation) {
    const auto tags = Tags({"Plant/Reactor R1/Temperature", "Plant/Reactor R1/Valve", "Plant/Reactor R1/Count"});
    kelbo2_vector_struct* hVector = nullptr;
    ASSERT_EQ(F().connectionReadHistoricalData(m_hConnection, tags.data(), 3, kT0 + 360, &hVector), KELBO2_STATUS_OK);
    EXPECT_EQ(TakeCells(hVector), (Cells{Float(50), Float(1), Float(7)}));
}

}  // namespace
}  // namespace endtoend
