// What a historical read holds while it runs.  The resident set's peak is
// taken from the kernel, so it counts whatever the heap keeps faulted in, and
// the result's own size from the heap, as the bytes still handed out once
// the read has returned.
#include <vector>

#include "bench/Measure.h"
#include "bench/PluginDriver.h"
#include "bench/Report.h"
#include "bench/Sections.h"

namespace bench {

namespace {

struct ReadMemory {
    double peak = 0;    // bytes above the resident set before the read
    double result = 0;  // heap bytes the vectors hold
};

ReadMemory MeasureRead(const PluginDriver& driver, kelbo2_connection_struct* hConnection,
                       const std::vector<kelbo2_tag_struct*>& tags, std::vector<kelbo2_vector_struct*>& rVectors,
                       std::int64_t residentBefore) {
    ResetPeakResident();
    const std::int64_t heapBefore = HeapInUse();
    driver.ReadHistorical(hConnection, tags, kFirstObservationSeconds, kObservationSeconds, rVectors);
    ReadMemory memory;
    memory.result = static_cast<double>(HeapInUse() - heapBefore);
    memory.peak = static_cast<double>(PeakResident() - residentBefore);
    return memory;
}

}  // namespace

void RunMemory(const Options& options) {
    const SamplesShape& shape = options.shapes.samples;
    PluginDriver driver(options.pluginPath);
    kelbo2_connection_struct* hConnection = driver.Open(SamplesFile(options.dataFolder, shape));
    std::vector<kelbo2_tag_struct*> tags = driver.TagsOf(hConnection, 0);
    tags.resize(static_cast<std::size_t>(shape.denseTags / 10));
    std::vector<kelbo2_vector_struct*> vectors(static_cast<std::size_t>(shape.points));
    const double cells = static_cast<double>(tags.size()) * static_cast<double>(vectors.size());

    const std::int64_t residentBefore = Resident();
    const ReadMemory first = MeasureRead(driver, hConnection, tags, vectors, residentBefore);
    driver.FreeAll(vectors);
    const auto keptAfterFree = static_cast<double>(Resident() - residentBefore);
    const ReadMemory second = MeasureRead(driver, hConnection, tags, vectors, residentBefore);
    driver.FreeAll(vectors);

    const std::string shapeText = std::to_string(tags.size()) + " × " + std::to_string(vectors.size());
    PrintRow("memory held per cell while a read is in flight, " + shapeText, Bytes(first.peak), "-", "-",
             Fixed(first.peak / cells, 1) + " B per cell (result " + Fixed(first.result / cells, 1) + " B)", "≤ 60 B");
    PrintRow("peak memory of a read against its result, " + shapeText, Bytes(first.peak), Bytes(first.result),
             Ratio(first.peak, first.result), "resident after freeing: " + Bytes(keptAfterFree), "≤ 1.3×");
    PrintRow("peak of a second identical read after the first is freed", Bytes(second.peak), Bytes(first.peak),
             Ratio(second.peak, first.peak), "against the first read's peak", "no rise (≤ 1.0×)");
    driver.Close(hConnection);
}

}  // namespace bench
