/*
 * Makes the benchmark's input database once: folder and shape give a path, and only when nothing
 * exists there does a writer fill it, tag by tag, from a fixed formula.
 */
#include "bench/threads/CurveData.h"

#include <sys/stat.h>

#include <cstdio>

#include "adapter/tools/generate-plant/HistorianWriter.h"

namespace threadcurve {

double CurveValue(int tag, std::int64_t i) {
    // Tag 1 at i = 0 gives 10 + 0.25 + 0 + 1/1013, about 10.251.
    return 10.0 + tag * 0.25 + static_cast<double>(i % 613) * 0.173 + static_cast<double>((i * 31 + tag) % 89) / 1013.0;
}

std::string CurveFile(const std::string& folder, const CurveShape& shape) {
    // tagsPerRead stays out of the name because it does not affect the contents.
    const std::string path =
        folder + "/curve-" + std::to_string(shape.tags) + "-" + std::to_string(shape.points) + ".db";
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) return path;
    std::fprintf(stderr, "writing %s\n", path.c_str());
    plant::HistorianWriter writer(path);
    const std::int64_t node = writer.AddNode(std::nullopt, "Curve");
    for (int t = 0; t < shape.tags; ++t) {
        // Tags 3, 7, 11 and so on are step tags; being odd, they are also Float.
        const bool step = t % 4 == 3;
        const auto type = t % 2 == 0 ? historian::TagValueType::Double : historian::TagValueType::Float;
        const std::int64_t tag = writer.AddTag(node, "T" + std::to_string(t), type, step);
        for (std::int64_t i = 0; i < shape.points; ++i) {
            writer.AddSample(tag, kFirstSampleMs + i * kSampleIntervalMs, CurveValue(t, i));
        }
    }
    writer.Commit();
    return path;
}

}  // namespace threadcurve
