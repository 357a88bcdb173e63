/*
 * Fills two SQLite files with made-up measurements for the benchmarks and skips a file whose name
 * is already there. The names carry the schema version and the counts of the shape, so new counts
 * lead to a new file. Each file is written through its own HistorianWriter and finished by Commit.
 * Values depend on the tag number and sample index alone.
 */
#include "bench/BenchData.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "adapter/sqlite/SchemaSql.h"
#include "adapter/tools/generate-plant/HistorianWriter.h"

namespace bench {

namespace {

using historian::TagValueType;

// Any failure of stat counts as missing, not only an absent file.
bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Every fourth tag is a step float, the others interpolated doubles and floats.
void AddSeriesTag(plant::HistorianWriter& rWriter, std::int64_t node, int index, std::int64_t count,
                  std::int64_t intervalMs) {
    // Step tags have odd indexes and so are floats: 0 and 2 give doubles, 1 an interpolated float,
    // 3 a step float.
    const bool step = index % 4 == 3;
    const TagValueType type = index % 2 == 0 ? TagValueType::Double : TagValueType::Float;
    const std::int64_t tag = rWriter.AddTag(node, "T" + std::to_string(index), type, step);
    for (std::int64_t i = 0; i < count; ++i) {
        rWriter.AddSample(tag, kFirstSampleMs + i * intervalMs, SampleValue(index, i));
    }
}

void WriteSamples(const std::string& path, const SamplesShape& shape) {
    plant::HistorianWriter writer(path);
    const std::int64_t dense = writer.AddNode(std::nullopt, "Dense");
    for (int t = 0; t < shape.denseTags; ++t) AddSeriesTag(writer, dense, t, shape.points, kSampleIntervalMs);
    const std::int64_t sparse = writer.AddNode(std::nullopt, "Sparse");
    for (int t = 0; t < shape.sparseTags; ++t) {
        // The extra sample closes the last gap: 10000 points give 1001 samples ten minutes apart,
        // the last at minute 10000, beyond the last observation at minute 9999.5.
        AddSeriesTag(writer, sparse, t, shape.points / kSparseFactor + 1, kSampleIntervalMs * kSparseFactor);
    }
    writer.Commit();
}

// Names as a plant's measurements have them: most are longer than the 15
// bytes that std::string keeps inside itself, and some hold umlauts.
const char* const kMeasurements[] = {"Vorlauftemperatur",  "Rücklauftemperatur", "Druck",
                                     "Füllstand Behälter", "Durchfluss m³ je Stunde", "Drehzahl Rührwerk",
                                     "Motorstrom",         "Stellung Zulaufventil"};

std::string MeasurementName(int index) {
    // The names repeat after eight, and the number keeps them distinct within a node: index 8
    // gives "Vorlauftemperatur 8".
    return std::string(kMeasurements[index % (sizeof kMeasurements / sizeof *kMeasurements)]) + " " +
           std::to_string(index);
}

// Depth first: a node's tags, then its children, so that tag ids follow the
// order in which a walk of the tree meets them.
void AddTreeNode(plant::HistorianWriter& rWriter, std::optional<std::int64_t> parent, const std::string& name,
                 const TreeShape& shape, int& rNextTag) {
    const std::int64_t node = rWriter.AddNode(parent, name);
    for (int t = 0; t < shape.tagsPerNode; ++t, ++rNextTag) {
        const std::int64_t tag = rWriter.AddTag(node, MeasurementName(t), TagValueType::Float);
        // rNextTag counts through the whole tree, not per node. A sampled tag gets two samples, so
        // a current read has an older value to pass over.
        if (rNextTag < shape.sampledTags) {
            rWriter.AddSample(tag, kFirstSampleMs, SampleValue(rNextTag, 0));
            rWriter.AddSample(tag, kFirstSampleMs + kSampleIntervalMs, SampleValue(rNextTag, 1));
        }
    }
    // Only top nodes get children, which keeps the tree two levels deep, as TreeShape::Nodes()
    // counts it.
    if (parent) return;
    for (int c = 0; c < shape.childrenPerTop; ++c) {
        AddTreeNode(rWriter, node, name + " Einheit " + std::to_string(c), shape, rNextTag);
    }
}

void WriteTree(const std::string& path, const TreeShape& shape) {
    plant::HistorianWriter writer(path);
    // Shared by all top nodes, so that sampledTags limits the file and not each subtree.
    int nextTag = 0;
    for (int n = 0; n < shape.topNodes; ++n)
        AddTreeNode(writer, std::nullopt, "Anlage " + std::to_string(n), shape, nextTag);
    writer.Commit();
}

}  // namespace

// The tree has 100 * (1 + 99) = 10000 nodes and a million tags, the first 100000 of them sampled.
DataShapes FullShapes() { return {{1000, 100, 10000}, {100, 99, 100, 100000}}; }

DataShapes SmallShapes() { return {{100, 10, 1000}, {10, 99, 10, 10000}}; }

std::string SamplesFile(const std::string& folder, const SamplesShape& shape) {
    return folder + "/samples-v" + std::to_string(historian::sqlite::kSchemaVersion) + "-" + std::to_string(shape.denseTags) +
           "-" + std::to_string(shape.sparseTags) + "-" + std::to_string(shape.points) + ".db";
}

std::string TreeFile(const std::string& folder, const TreeShape& shape) {
    return folder + "/tree-v" + std::to_string(historian::sqlite::kSchemaVersion) + "-named-" + std::to_string(shape.Nodes()) + "-" +
           std::to_string(shape.Tags()) + "-" + std::to_string(shape.sampledTags) + ".db";
}

void WriteMissingFiles(const std::string& folder, const DataShapes& shapes) {
    const std::string samples = SamplesFile(folder, shapes.samples);
    // Only the name is checked. After a change to SampleValue or the tag names, old files must be
    // deleted by hand.
    if (!Exists(samples)) {
        std::fprintf(stderr, "writing %s\n", samples.c_str());
        WriteSamples(samples, shapes.samples);
    }
    const std::string tree = TreeFile(folder, shapes.tree);
    if (!Exists(tree)) {
        std::fprintf(stderr, "writing %s\n", tree.c_str());
        WriteTree(tree, shapes.tree);
    }
}

// Tag 3, sample 1 gives 20 + 1.5 + 0.137 + 44 / 997, about 21.681.
double SampleValue(int tag, std::int64_t i) {
    // Smooth enough to look like a measurement, with fractions that make the
    // interpolation and the narrowing to float do real work.
    return 20.0 + tag * 0.5 + static_cast<double>(i % 977) * 0.137 +
           static_cast<double>((i * 7919 + tag) % 101) / 997.0;
}

}  // namespace bench
