// What a read costs on the bridge's side: the arrays handed to the access
// library, the conversion of every slot into a cell, and the vectors handed
// out.  The scripted access library fills the arrays with prepared values.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tests/support/ScriptedAccess.h"
#include "kelbo2.h"

namespace {

// A connection with one node of `numTags` tags, open for the benchmark's run.
class OpenConnection {
public:
    explicit OpenConnection(int numTags) : m_module(Script(numTags)) {
        kelbo2_connectionOpen("", &m_hConnection);
        kelbo2_node_struct* hNode = nullptr;
        kelbo2_connectionGetNode(m_hConnection, 0, &hNode);
        m_vecTags.resize(static_cast<std::size_t>(numTags));
        for (unsigned int i = 0; i < m_vecTags.size(); ++i) kelbo2_nodeGetTag(hNode, i, &m_vecTags[i]);
    }
    ~OpenConnection() { kelbo2_connectionClose(m_hConnection); }

    scripted::ConnectionScript& Script() { return m_module.Script(); }
    kelbo2_connection_struct* Handle() const { return m_hConnection; }
    kelbo2_tag_struct* const* Tags() const { return m_vecTags.data(); }
    unsigned int NumTags() const { return static_cast<unsigned int>(m_vecTags.size()); }

private:
    static scripted::ConnectionScript Script(int numTags) {
        std::vector<scripted::TagScript> tags;
        for (int i = 0; i < numTags; ++i) tags.push_back(scripted::Tag("tag" + std::to_string(i)));
        scripted::ConnectionScript script;
        script.nodes = {scripted::Node("Unit").Tags(std::move(tags))};
        return script;
    }

    scripted::ScriptedModule m_module;
    kelbo2_connection_struct* m_hConnection = nullptr;
    std::vector<kelbo2_tag_struct*> m_vecTags;
};

// Tags x observations of doubles: the common historical read of an analysis.
void HistoricalDoubles(benchmark::State& state) {
    const int numTags = static_cast<int>(state.range(0));
    const auto numObservations = static_cast<unsigned int>(state.range(1));
    OpenConnection connection(numTags);
    connection.Script().readHistorical = [](const auto&, const auto& rows, auto, auto) {
        double v = 0.0;
        for (auto& row : *rows) {
            for (auto& slot : *row) slot = runtime::Object::BoxDouble(v += 0.25);
        }
    };
    std::vector<kelbo2_vector_struct*> vectors(numObservations);
    for (auto _ : state) {
        if (kelbo2_connectionReadHistoricalDataEx(connection.Handle(), connection.Tags(), connection.NumTags(),
                                                  1'600'000'000, 60, numObservations,
                                                  vectors.data()) != KELBO2_STATUS_OK) {
            state.SkipWithError("read failed");
            break;
        }
        for (kelbo2_vector_struct* hVector : vectors) kelbo2_vectorFree(hVector);
    }
    state.SetItemsProcessed(state.iterations() * numTags * numObservations);
}
BENCHMARK(HistoricalDoubles)->Args({10, 100})->Args({100, 1000})->Args({1000, 100})->Unit(benchmark::kMicrosecond);

// Current values that are texts: one UTF-16 to UTF-8 conversion per cell.
void CurrentStrings(benchmark::State& state) {
    const int numTags = static_cast<int>(state.range(0));
    OpenConnection connection(numTags);
    const runtime::String text(u"Reaktor läuft, Phase 3");
    connection.Script().readCurrent = [&](const auto&, const auto& values) {
        for (auto& slot : *values) slot = runtime::Object::BoxString(text);
    };
    for (auto _ : state) {
        kelbo2_vector_struct* hVector = nullptr;
        if (kelbo2_connectionReadCurrentData(connection.Handle(), connection.Tags(), connection.NumTags(),
                                             &hVector) != KELBO2_STATUS_OK) {
            state.SkipWithError("read failed");
            break;
        }
        kelbo2_vectorFree(hVector);
    }
    state.SetItemsProcessed(state.iterations() * numTags);
}
BENCHMARK(CurrentStrings)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
