// The historian files the benchmarks read, written once and then reused.
//
// The samples file holds one node "Dense" whose tags have a sample at every
// observation and one node "Sparse" whose tags have one every ten.  Tags
// alternate between interpolated doubles, interpolated floats and step floats,
// so both ways of finding a value are timed.  The tree file holds nodes of
// tags for the open, and the first of its tags have samples for the current
// read.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// Samples lie at kFirstSampleMs + i * interval; observations half an interval
// later, so that every interpolated value is computed between two samples.
constexpr std::int64_t kFirstSampleMs = 1'700'000'000'000;
constexpr std::int64_t kSampleIntervalMs = 60'000;
constexpr std::int64_t kSparseFactor = 10;
constexpr std::int32_t kFirstObservationSeconds =
    static_cast<std::int32_t>((kFirstSampleMs + kSampleIntervalMs / 2) / 1000);
constexpr std::int32_t kObservationSeconds = static_cast<std::int32_t>(kSampleIntervalMs / 1000);

struct SamplesShape {
    int denseTags;
    int sparseTags;
    int points;  // observations covered by samples
};

struct TreeShape {
    int topNodes;
    int childrenPerTop;
    int tagsPerNode;
    int sampledTags;  // the first tags, in the order of a depth-first walk
    int Nodes() const { return topNodes * (1 + childrenPerTop); }
    std::int64_t Tags() const { return std::int64_t{Nodes()} * tagsPerNode; }
};

struct DataShapes {
    SamplesShape samples;
    TreeShape tree;
};

DataShapes FullShapes();
DataShapes SmallShapes();

// The file names inside the data folder, which tell the shape they hold.
std::string SamplesFile(const std::string& folder, const SamplesShape& shape);
std::string TreeFile(const std::string& folder, const TreeShape& shape);

// Writes whichever of the two files does not exist yet.
void WriteMissingFiles(const std::string& folder, const DataShapes& shapes);

// The value of a tag's i-th sample, the same in every file.
double SampleValue(int tag, std::int64_t i);

}  // namespace bench
