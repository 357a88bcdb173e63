// What every read does alike: bad arguments are refused before the access
// library hears of the read, a read writes exactly its handles and no more,
// and a failure of the access library writes nothing, leaks nothing and
// leaves the connection usable.
#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/reads/ReadsFixture.h"
#include "runtime/Array.h"
#include "runtime/Object.h"

namespace readstest {
namespace {

// The arguments of every read; each read takes the ones it has.  The
// defaults are valid, and so is the fixture's connection with tags t1, t2.
struct ReadArgs {
    kelbo2_connection_struct* hConnection = nullptr;
    kelbo2_tag_struct* const* phTags = nullptr;
    unsigned int uNumTags = 0;
    const char* szBatch = "B-17";
    kelbo2_long time = 1661990400;  // start, observation or hint
    kelbo2_long interval = 10;
    unsigned int uNumObservations = 4;
    kelbo2_vector_struct** phVector = nullptr;
};

// One argument made bad, all others left valid.
struct BadArgument {
    const char* what;
    void (*spoil)(ReadArgs& rArgs);
};

// A read, how many vector handles it writes, how to make its access-library
// call fill a slot and then raise, and the bad arguments of its own (those
// every read shares are in kSharedBadArguments).
struct ReadKind {
    const char* name;
    kelbo2_status_enum (*read)(const ReadArgs& rArgs);
    unsigned int (*outSlots)(const ReadArgs& rArgs);
    void (*failWith)(scripted::ConnectionScript& rScript, scripted::Fault fault);
    std::vector<BadArgument> badArguments;
};

void PrintTo(const ReadKind& kind, std::ostream* pStream) { *pStream << kind.name; }

// The fixture offers t1, t2 and then a null tag, which a read sees when it
// is asked for three tags.
const BadArgument kSharedBadArguments[] = {
    {"null connection", [](ReadArgs& a) { a.hConnection = nullptr; }},
    {"null tag array", [](ReadArgs& a) { a.phTags = nullptr; }},
    {"no tags", [](ReadArgs& a) { a.uNumTags = 0; }},
    {"null tag in last position", [](ReadArgs& a) { a.uNumTags = 3; }},
    {"null out-pointer", [](ReadArgs& a) { a.phVector = nullptr; }},
};

unsigned int One(const ReadArgs&) { return 1; }
unsigned int OnePerObservation(const ReadArgs& a) { return a.uNumObservations; }
unsigned int OnePerTag(const ReadArgs& a) { return a.uNumTags; }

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

const BadArgument kNullName = {"null name", [](ReadArgs& a) { a.szBatch = nullptr; }};
const BadArgument kTimeBefore1970 = {"time before 1970", [](ReadArgs& a) { a.time = -1; }};

const ReadKind kReads[] = {
    {"Current",
     [](const ReadArgs& a) {
         return kelbo2_connectionReadCurrentData(a.hConnection, a.phTags, a.uNumTags, a.phVector);
     },
     One,
     FailCurrent,
     {}},
    {"HistoricalEx",
     [](const ReadArgs& a) {
         return kelbo2_connectionReadHistoricalDataEx(a.hConnection, a.phTags, a.uNumTags, a.time, a.interval,
                                                      a.uNumObservations, a.phVector);
     },
     OnePerObservation,
     FailHistorical,
     {kTimeBefore1970,
      {"negative spacing", [](ReadArgs& a) { a.interval = -1; }},
      {"no observations", [](ReadArgs& a) { a.uNumObservations = 0; }},
      // 2^31 observations could not even be made: only refusing the null tag
      // first answers INVALID_ARGUMENT for it.
      {"null tag among more observations than an array holds",
       [](ReadArgs& a) {
           a.uNumTags = 3;
           a.uNumObservations = 2147483648u;
       }}}},
    {"Historical",
     [](const ReadArgs& a) {
         return kelbo2_connectionReadHistoricalData(a.hConnection, a.phTags, a.uNumTags, a.time, a.phVector);
     },
     One,
     FailHistorical,
     {kTimeBefore1970}},
    {"BatchEx",
     [](const ReadArgs& a) {
         return kelbo2_connectionReadBatchDataEx(a.hConnection, a.phTags, a.uNumTags, a.szBatch, a.time, a.phVector);
     },
     One,
     FailBatch,
     {kNullName, kTimeBefore1970}},
    {"Batch",
     [](const ReadArgs& a) {
         return kelbo2_connectionReadBatchData(a.hConnection, a.phTags, a.uNumTags, a.szBatch, a.phVector);
     },
     One,
     FailBatch,
     {kNullName}},
    {"Discrete",
     [](const ReadArgs& a) {
         return kelbo2_connectionReadDiscreteData(a.hConnection, a.phTags, a.uNumTags, a.szBatch, a.time, a.phVector);
     },
     OnePerTag,
     FailDiscrete,
     {kNullName, kTimeBefore1970}},
};

// More handles than any read above writes, so that a read that writes one
// too many is seen to.
constexpr std::size_t kRoom = 8;

class AllReads : public ReadsTest, public ::testing::WithParamInterface<ReadKind> {
protected:
    // Valid arguments for t1 and t2, writing into rvecOut, which is preset
    // with kRoom markers.
    ReadArgs ValidArgs(std::vector<kelbo2_vector_struct*>& rvecOut) {
        rvecOut.assign(kRoom, kMarker);
        ReadArgs args;
        args.hConnection = m_hConnection;
        args.phTags = m_tags;
        args.uNumTags = 2;
        args.phVector = rvecOut.data();
        return args;
    }

    // Reads t1 and t2 and checks that the read wrote its handles, all of
    // them distinct, and nothing after them.
    void ReadAndExpectItsHandles(std::vector<kelbo2_vector_struct*>& rvecOut) {
        const ReadArgs args = ValidArgs(rvecOut);
        ASSERT_EQ(GetParam().read(args), KELBO2_STATUS_OK);
        m_vectors.AdoptAll(rvecOut);
        const unsigned int uWritten = GetParam().outSlots(args);
        for (std::size_t i = 0; i < kRoom; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rvecOut[i] == kMarker, i >= uWritten);
            for (std::size_t j = 0; j < i && i < uWritten; ++j) EXPECT_NE(rvecOut[i], rvecOut[j]);
        }
    }

    kelbo2_tag_struct* const m_tags[3] = {m_hT1, m_hT2, nullptr};
};

TEST_P(AllReads, BadArgumentsAreRefusedWithoutWritingOrAskingTheAccessLibrary) {
    std::vector<BadArgument> cases(std::begin(kSharedBadArguments), std::end(kSharedBadArguments));
    cases.insert(cases.end(), GetParam().badArguments.begin(), GetParam().badArguments.end());
    const std::size_t uCallsBefore = m_module.Calls().size();
    for (const BadArgument& bad : cases) {
        SCOPED_TRACE(bad.what);
        std::vector<kelbo2_vector_struct*> vecOut;
        ReadArgs args = ValidArgs(vecOut);
        bad.spoil(args);
        EXPECT_EQ(GetParam().read(args), KELBO2_STATUS_INVALID_ARGUMENT);
        EXPECT_EQ(vecOut, std::vector<kelbo2_vector_struct*>(kRoom, kMarker));
    }
    EXPECT_TRUE(Reads().empty());
    // Not even the server's clock or the log is asked.
    EXPECT_EQ(m_module.Calls().size(), uCallsBefore);
}

TEST_P(AllReads, ValidArgumentsGiveOneHandlePerRowAndNoMore) {
    std::vector<kelbo2_vector_struct*> vecOut;
    ReadAndExpectItsHandles(vecOut);
    EXPECT_EQ(Reads().size(), 1u);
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
        EXPECT_EQ(GetParam().read(ValidArgs(vecOut)), KELBO2_STATUS_ERROR);
        EXPECT_EQ(vecOut, std::vector<kelbo2_vector_struct*>(kRoom, kMarker));

        // The same connection reads again once the access library recovers.
        GetParam().failWith(Script(), scripted::Fault());
        ASSERT_NO_FATAL_FAILURE(ReadAndExpectItsHandles(vecOut));
        EXPECT_EQ(Cells(vecOut[0])[0].text, "partial");
    }
    EXPECT_EQ(Reads().size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Reads, AllReads, ::testing::ValuesIn(kReads),
                         [](const ::testing::TestParamInfo<ReadKind>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace readstest
