// What every read does alike: a null tag handle is refused before the access
// library hears of the read, and a failure of the access library writes
// nothing, leaks nothing and leaves the connection usable.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/reads/ReadsFixture.h"
#include "runtime/Array.h"
#include "runtime/Object.h"

namespace readstest {
namespace {

using ReadCall = std::function<kelbo2_status_enum(kelbo2_connection_struct*, kelbo2_tag_struct* const*, unsigned int,
                                                  kelbo2_vector_struct**)>;

// A read with valid arguments besides the tags, how many vector handles it
// writes, and how to make its access-library call fill a slot and then raise.
struct ReadKind {
    const char* name;
    ReadCall read;
    unsigned int (*outSlots)(unsigned int uNumTags);
    void (*failWith)(scripted::ConnectionScript& rScript, scripted::Fault fault);
};

unsigned int One(unsigned int) { return 1; }
unsigned int FourObservations(unsigned int) { return 4; }
unsigned int OnePerTag(unsigned int uNumTags) { return uNumTags; }

runtime::Object Partial() { return runtime::Object::BoxString(runtime::String(u"partial")); }

void FailCurrent(scripted::ConnectionScript& rScript, scripted::Fault fault) {
    rScript.readCurrent = [fault](const auto&, const auto& hValues) {
        (*hValues)[0] = Partial();
        fault.Apply();
    };
}
void FailHistorical(scripted::ConnectionScript& rScript, scripted::Fault fault) {
    rScript.readHistorical = [fault](const auto&, const auto& hRows, auto, auto) {
        (*(*hRows)[0])[0] = Partial();
        fault.Apply();
    };
}
void FailBatch(scripted::ConnectionScript& rScript, scripted::Fault fault) {
    rScript.readBatch = [fault](const auto&, const auto& hValues, const auto&, auto) {
        (*hValues)[0] = Partial();
        fault.Apply();
    };
}
void FailDiscrete(scripted::ConnectionScript& rScript, scripted::Fault fault) {
    rScript.readDiscrete = [fault](const auto&, const auto& hData, const auto&, auto) {
        (*hData)[0] = runtime::NewArray<runtime::Object>(2);
        (*(*hData)[0])[0] = Partial();
        fault.Apply();
    };
}

const ReadKind kReads[] = {
    {"Current", kelbo2_connectionReadCurrentData, One, FailCurrent},
    {"HistoricalEx",
     [](auto hConnection, auto phTags, unsigned int uNumTags, auto phVector) {
         return kelbo2_connectionReadHistoricalDataEx(hConnection, phTags, uNumTags, 100, 10, 4, phVector);
     },
     FourObservations, FailHistorical},
    {"Historical",
     [](auto hConnection, auto phTags, unsigned int uNumTags, auto phVector) {
         return kelbo2_connectionReadHistoricalData(hConnection, phTags, uNumTags, 100, phVector);
     },
     One, FailHistorical},
    {"BatchEx",
     [](auto hConnection, auto phTags, unsigned int uNumTags, auto phVector) {
         return kelbo2_connectionReadBatchDataEx(hConnection, phTags, uNumTags, "B-17", 1661990400, phVector);
     },
     One, FailBatch},
    {"Batch",
     [](auto hConnection, auto phTags, unsigned int uNumTags, auto phVector) {
         return kelbo2_connectionReadBatchData(hConnection, phTags, uNumTags, "B-17", phVector);
     },
     One, FailBatch},
    {"Discrete",
     [](auto hConnection, auto phTags, unsigned int uNumTags, auto phVector) {
         return kelbo2_connectionReadDiscreteData(hConnection, phTags, uNumTags, "B-17", 1661990400, phVector);
     },
     OnePerTag, FailDiscrete},
};

class AllReads : public ReadsTest, public ::testing::WithParamInterface<ReadKind> {
protected:
    // Reads the tags into a run of marker-preset handles and returns the run.
    kelbo2_status_enum Read(const std::vector<kelbo2_tag_struct*>& vecTags,
                            std::vector<kelbo2_vector_struct*>& rvecOut) {
        const auto uNumTags = static_cast<unsigned int>(vecTags.size());
        rvecOut.assign(GetParam().outSlots(uNumTags), kMarker);
        return GetParam().read(m_hConnection, vecTags.data(), uNumTags, rvecOut.data());
    }
};

TEST_P(AllReads, NullTagInLastPositionIsRefusedBeforeTheAccessLibrary) {
    std::vector<kelbo2_vector_struct*> vecOut;
    EXPECT_EQ(Read({m_hT1, m_hT2, nullptr}, vecOut), KELBO2_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(vecOut, std::vector<kelbo2_vector_struct*>(vecOut.size(), kMarker));
    EXPECT_TRUE(Reads().empty());
}

TEST_P(AllReads, AccessLibraryFailureWritesNothingAndKeepsTheConnection) {
    const struct {
        const char* what;
        scripted::Fault fault;
    } faults[] = {
        {"runtime exception", scripted::Fault::Raise<runtime::IOException>("server gone")},
        {"memory exhausted", scripted::Fault::BadAlloc()},
        {"foreign exception", scripted::Fault::Foreign()},
    };
    for (const auto& failure : faults) {
        SCOPED_TRACE(failure.what);
        GetParam().failWith(Script(), failure.fault);
        std::vector<kelbo2_vector_struct*> vecOut;
        EXPECT_EQ(Read({m_hT1, m_hT2}, vecOut), KELBO2_STATUS_ERROR);
        EXPECT_EQ(vecOut, std::vector<kelbo2_vector_struct*>(vecOut.size(), kMarker));

        // The same connection reads again once the access library recovers.
        GetParam().failWith(Script(), scripted::Fault());
        EXPECT_EQ(Read({m_hT1, m_hT2}, vecOut), KELBO2_STATUS_OK);
        m_vectors.AdoptAll(vecOut);
        EXPECT_EQ(std::count(vecOut.begin(), vecOut.end(), kMarker), 0);
        EXPECT_EQ(Cells(vecOut[0])[0].text, "partial");
    }
    EXPECT_EQ(Reads().size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Reads, AllReads, ::testing::ValuesIn(kReads),
                         [](const ::testing::TestParamInfo<ReadKind>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace readstest
