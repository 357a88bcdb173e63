// The bridge's per-cell work on its own: value arrays converted into cells,
// and kelbo2_vectorGetFloat called through the loaded plug-in.
#include <memory>
#include <vector>

#include "bench/Measure.h"
#include "bench/PluginDriver.h"
#include "bench/Report.h"
#include "bench/Sections.h"
#include "reads/ValueExchange.h"
#include "runtime/Array.h"
#include "values/Vector.h"

namespace bench {

namespace {

using RuntimeRows = std::vector<runtime::Ref<runtime::ObjectArray>>;

RuntimeRows DoubleRows(std::int64_t numRows, std::int64_t numColumns) {
    RuntimeRows rows;
    for (std::int64_t r = 0; r < numRows; ++r) {
        rows.push_back(runtime::NewArray<runtime::Object>(numColumns));
        for (std::int64_t c = 0; c < numColumns; ++c) {
            (*rows.back())[c] = runtime::Object::BoxDouble(SampleValue(static_cast<int>(c), r));
        }
    }
    return rows;
}

// Each row as the historical read converts it: a new vector of the row's
// length with a cell made from every slot.
void ConvertRows(const RuntimeRows& rows, std::vector<std::unique_ptr<kelbo::Vector>>& rVectors) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
        rVectors[r] = kelbo::ManagedArrayToNewVector(rows[r], static_cast<std::uint64_t>(rows[r]->Length()));
    }
}

// What the direct program does with the same values: narrow each to float.
void NarrowRows(const RuntimeRows& rows, std::vector<std::unique_ptr<float[]>>& rFloats) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const runtime::ObjectArray& row = *rows[r];
        rFloats[r] = std::make_unique<float[]>(static_cast<std::size_t>(row.Length()));
        for (std::int32_t c = 0; c < row.Length(); ++c)
            rFloats[r][static_cast<std::size_t>(c)] = static_cast<float>(row[c].UnboxDouble());
    }
}

// One row converted again and again into a vector that is freed at once: the
// bridge's own work per cell, with the row and the cells in the cache.
void HotConversion(const Options& options, std::int64_t numColumns, std::int64_t times) {
    const RuntimeRows rows = DoubleRows(1, numColumns);
    std::vector<std::unique_ptr<kelbo::Vector>> vectors(1);
    std::vector<std::unique_ptr<float[]>> floats(1);
    const auto [bridgeNs, directNs] = InterleavedMedians(
        options.repetitions,
        [&] {
            for (std::int64_t i = 0; i < times; ++i) ConvertRows(rows, vectors);
        },
        [&] {
            for (std::int64_t i = 0; i < times; ++i) NarrowRows(rows, floats);
        });
    const double cells = static_cast<double>(numColumns * times);
    PrintRow("conversion from value array to cells, one row of " + std::to_string(numColumns) + " in the cache",
             Duration(bridgeNs), Duration(directNs), Ratio(bridgeNs, directNs),
             Fixed(bridgeNs / cells, 2) + " ns per cell (narrowing alone " + Fixed(directNs / cells, 2) + ")",
             "≤ 6 ns");
}

void Conversion(const Options& options, std::int64_t numRows, std::int64_t numColumns) {
    const RuntimeRows rows = DoubleRows(numRows, numColumns);
    std::vector<std::unique_ptr<kelbo::Vector>> vectors(rows.size());
    std::vector<std::unique_ptr<float[]>> floats(rows.size());
    const auto [bridgeNs, directNs] = InterleavedMedians(
        options.repetitions, [&] { ConvertRows(rows, vectors); }, [&] { NarrowRows(rows, floats); },
        [&] {
            for (auto& pVector : vectors) pVector.reset();
            for (auto& pFloats : floats) pFloats.reset();
        });
    const double cells = static_cast<double>(numRows * numColumns);
    PrintRow("conversion from value array to cells, " + std::to_string(numRows) + " rows × " +
                 std::to_string(numColumns) + ", from memory",
             Duration(bridgeNs), Duration(directNs), Ratio(bridgeNs, directNs),
             Fixed(bridgeNs / cells, 2) + " ns per cell (narrowing alone " + Fixed(directNs / cells, 2) + ")",
             "≤ 6 ns");
}

// The least an exported getter can do: test its pointers and write a value.
// Called through a pointer as the plug-in's functions are, it is the floor
// of any call's cost on this machine.
kelbo2_status_enum KELBO2_CALL LeastGetter(kelbo2_vector_struct* hVector, unsigned int uIndex,
                                           float* pfValue) noexcept {
    if (hVector == nullptr || pfValue == nullptr) return KELBO2_STATUS_INVALID_ARGUMENT;
    *pfValue = static_cast<float>(uIndex);
    return KELBO2_STATUS_OK;
}

void GetFloat(const Options& options, const PluginDriver& driver) {
    const SamplesShape& shape = options.shapes.samples;
    kelbo2_connection_struct* hConnection = driver.Open(SamplesFile(options.dataFolder, shape));
    std::vector<kelbo2_tag_struct*> tags = driver.TagsOf(hConnection, 0);
    tags.resize(static_cast<std::size_t>(shape.denseTags / 10));
    std::vector<kelbo2_vector_struct*> vectors(static_cast<std::size_t>(shape.points));
    driver.ReadHistorical(hConnection, tags, kFirstObservationSeconds, kObservationSeconds, vectors);
    const auto getFloat = driver.Api().vectorGetFloat;
    const auto numTags = static_cast<unsigned int>(tags.size());
    volatile float sink = 0;
    const std::vector<float> plain(tags.size() * vectors.size(), 1.0f);
    const auto [callNs, plainNs] = InterleavedMedians(
        options.repetitions,
        [&] {
            float sum = 0;
            for (kelbo2_vector_struct* hVector : vectors) {
                for (unsigned int c = 0; c < numTags; ++c) {
                    float f = 0;
                    getFloat(hVector, c, &f);
                    sum += f;
                }
            }
            sink = sum;
        },
        [&] {
            float sum = 0;
            for (float f : plain) sum += f;
            sink = sum;
        });
    const double calls = static_cast<double>(numTags) * static_cast<double>(vectors.size());
    // The same loop over one vector, which stays in the cache, against the
    // same loop calling the least getter.
    auto hotLoop = [&](decltype(getFloat) get) {
        float sum = 0;
        for (std::size_t r = 0; r < vectors.size(); ++r) {
            for (unsigned int c = 0; c < numTags; ++c) {
                float f = 0;
                get(vectors[0], c, &f);
                sum += f;
            }
        }
        sink = sum;
    };
    decltype(getFloat) volatile least = LeastGetter;
    const auto [hotNs, leastNs] = InterleavedMedians(
        options.repetitions, [&] { hotLoop(getFloat); }, [&] { hotLoop(least); });
    PrintRow("kelbo2_vectorGetFloat, one vector of " + std::to_string(numTags) +
                 " in the cache, against a getter that only tests its pointers",
             Duration(hotNs), Duration(leastNs), Ratio(hotNs, leastNs),
             Fixed(hotNs / calls, 2) + " ns per call (the least getter " + Fixed(leastNs / calls, 2) + ")", "≤ 3 ns");
    PrintRow("kelbo2_vectorGetFloat, every cell of the " + std::to_string(numTags) + " × " +
                 std::to_string(vectors.size()) + " read, from memory",
             Duration(callNs), Duration(plainNs), Ratio(callNs, plainNs),
             Fixed(callNs / calls, 2) + " ns per call (a plain array " + Fixed(plainNs / calls, 2) + ")", "≤ 3 ns");
    driver.FreeAll(vectors);
    driver.Close(hConnection);
}

}  // namespace

void RunCells(const Options& options) {
    const SamplesShape& shape = options.shapes.samples;
    HotConversion(options, shape.denseTags / 10, shape.points);
    Conversion(options, shape.points, shape.denseTags / 10);
    PluginDriver driver(options.pluginPath);
    GetFloat(options, driver);
}

}  // namespace bench
