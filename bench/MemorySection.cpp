// What a historical read holds while it runs, and what stays once its
// vectors are freed.  Every figure is the kernel's: the resident set before
// the read, when it returns, at its peak (VmHWM, reset before the read) and
// after the vectors are freed, so it counts whatever the heap keeps faulted
// in.  The heap is left as the read and the free leave it: nothing gives free
// memory back in between, as nothing does in a host.
#include <algorithm>
#include <vector>

#include "bench/DirectReader.h"
#include "bench/Measure.h"
#include "bench/PluginDriver.h"
#include "bench/Report.h"
#include "bench/Sections.h"

namespace bench {

namespace {

struct ReadMemory {
    double peak = 0;   // bytes above the resident set before the read
    double added = 0;  // bytes the read added, when it has returned
    double kept = 0;   // bytes still added once the result is freed
};

template <class Read, class Release>
ReadMemory MeasureRead(Read&& read, Release&& release) {
    const std::int64_t before = Resident();
    ResetPeakResident();
    read();
    ReadMemory memory;
    memory.added = static_cast<double>(Resident() - before);
    memory.peak = static_cast<double>(PeakResident() - before);
    release();
    memory.kept = static_cast<double>(Resident() - before);
    return memory;
}

std::string Percent(double part, double whole) { return whole > 0 ? Fixed(100.0 * part / whole, 1) + " %" : "-"; }

}  // namespace

void RunMemory(const Options& options) {
    const SamplesShape& shape = options.shapes.samples;
    const std::string file = SamplesFile(options.dataFolder, shape);
    // All dense tags at as many points as the cells need, spread over the
    // samples' span so that every value is computed between two samples.
    const std::int64_t numTags = std::min<std::int64_t>(shape.denseTags, std::max<std::int64_t>(1, options.cells / 100));
    const std::int64_t points = std::max<std::int64_t>(1, options.cells / numTags);
    const std::int64_t interval =
        std::max<std::int64_t>(1, kObservationSeconds * static_cast<std::int64_t>(shape.points) / points);
    const double cells = static_cast<double>(numTags * points);

    PluginDriver driver(options.pluginPath);
    kelbo2_connection_struct* hConnection = driver.Open(file);
    std::vector<kelbo2_tag_struct*> tags = driver.TagsOf(hConnection, 0);
    tags.resize(static_cast<std::size_t>(numTags));
    DirectReader direct(file);
    std::vector<DirectTag> directTags = direct.TagsOf("Dense");
    directTags.resize(static_cast<std::size_t>(numTags));

    std::vector<kelbo2_vector_struct*> vectors;
    auto pluginRead = [&](std::int64_t numPoints) {
        vectors.assign(static_cast<std::size_t>(numPoints), nullptr);
        driver.ReadHistorical(hConnection, tags, kFirstObservationSeconds, static_cast<kelbo2_long>(interval),
                              vectors);
    };
    FloatGrid grid;
    auto directRead = [&](std::int64_t numPoints) {
        direct.ReadHistorical(directTags, kFirstObservationSeconds, interval, numPoints, grid);
    };
    // A small read first, so that what a connection keeps for all its reads
    // (its statements, SQLite's page cache) is there before the first figure.
    pluginRead(10);
    driver.FreeAll(vectors);
    directRead(10);
    grid.Release();

    // The direct program first: it leaves no free memory in the heap that
    // the plug-in's read could reuse unseen.
    const ReadMemory reference = MeasureRead([&] { directRead(points); }, [&] { grid.Release(); });
    const ReadMemory first = MeasureRead([&] { pluginRead(points); }, [&] { driver.FreeAll(vectors); });
    const ReadMemory second = MeasureRead([&] { pluginRead(points); }, [&] { driver.FreeAll(vectors); });

    const std::string shapeText = std::to_string(numTags) + " × " + std::to_string(points);
    PrintRow("memory per cell while a read is in flight, " + shapeText, Bytes(first.peak), Bytes(reference.peak),
             Ratio(first.peak, reference.peak),
             Fixed(first.peak / cells, 1) + " B per cell at the peak, of which the result holds " +
                 Fixed(first.added / cells, 1) + " B and the access library's value arrays the rest (direct " +
                 Fixed(reference.peak / cells, 1) + " B)",
             "≤ 60 B");
    PrintRow("resident after the vectors are freed, of what the read added, " + shapeText,
             Percent(first.kept, first.added), Percent(reference.kept, reference.added), "-",
             Bytes(first.kept) + " of " + Bytes(first.added) + " (direct " + Bytes(reference.kept) + " of " +
                 Bytes(reference.added) + ")",
             "≤ 10 %");
    PrintRow("peak of a second identical read after the first is freed, " + shapeText, Bytes(second.peak),
             Bytes(first.peak), Ratio(second.peak, first.peak), "against the first read's peak", "no rise (≤ 1.0×)");
    driver.Close(hConnection);
}

}  // namespace bench
