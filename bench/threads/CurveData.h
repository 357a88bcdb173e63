// The historian file that the thread curve reads: one node "Curve" of tags
// that each hold a sample every minute, interpolated doubles and floats and
// step floats in turn, so that every way of finding a value is read.
#pragma once

#include <cstdint>
#include <string>

namespace threadcurve {

constexpr std::int64_t kFirstSampleMs = 1'700'000'000'000;
constexpr std::int64_t kSampleIntervalMs = 60'000;
// Observations lie half an interval after a sample, so that each
// interpolated value is computed between two samples.
constexpr std::int64_t kFirstObservationSeconds = (kFirstSampleMs + kSampleIntervalMs / 2) / 1000;
constexpr std::int64_t kObservationSeconds = kSampleIntervalMs / 1000;

struct CurveShape {
    int tags;        // in the file
    int points;      // samples per tag
    int tagsPerRead; // each read takes this many tags
};

// The file's name in `folder`, which tells its shape; written when missing.
std::string CurveFile(const std::string& folder, const CurveShape& shape);

// The sample i of tag t, the same in every file.
double CurveValue(int tag, std::int64_t i);

}  // namespace threadcurve
