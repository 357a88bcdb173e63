// current and history: values of tags now and at equally spaced times.
#include <stdexcept>

#include "tools/kelbo2/CellText.h"
#include "tools/kelbo2/Commands.h"
#include "tools/kelbo2/Errors.h"
#include "tools/kelbo2/Handles.h"
#include "tools/kelbo2/PathResolver.h"
#include "tools/kelbo2/Table.h"
#include "tools/kelbo2/TimeText.h"

namespace kelbo2cli {

namespace {

// A history is read in one call; the tool holds every observation at once.
constexpr unsigned int kMaxObservations = 1000000;

// The resolver and its lists live for one call, shared by all the paths of a command. The handles
// returned keep the order of the paths, on which both commands rely to label their output.
std::vector<kelbo2_tag_struct*> ResolveTags(CommandContext& context, const std::vector<std::string>& paths) {
    kelbo2_connection_struct* hConnection = context.Connection();
    PathResolver resolver(context.Plugin(), hConnection);
    return resolver.FindTags(paths);
}

std::vector<CellValue> ReadRow(const Api& api, kelbo2_vector_struct* hVector, std::size_t expected,
                               const char* function) {
    std::vector<CellValue> cells = ReadCells(api, hVector);
    // Callers index the cells by tag position, so a row of another length must stop here before it
    // is read past its end or put under the wrong tag.
    if (cells.size() != expected)
        throw std::runtime_error(std::string(function) + " returned " + std::to_string(cells.size()) +
                                 " cells for " + std::to_string(expected) + " tags");
    return cells;
}

int RunCurrent(CommandContext& context, const ParsedArgs& args) {
    if (args.positionals.empty()) throw UsageError("current needs at least one tag path");
    const std::vector<kelbo2_tag_struct*> tags = ResolveTags(context, args.positionals);
    const Api& api = context.Plugin();
    // Made before the call, so the vector the plug-in hands over has an owner if ReadRow or a
    // later Check throws.
    OwnedVector values(api);
    Check(api.connectionReadCurrentData(context.Connection(), tags.data(), static_cast<unsigned int>(tags.size()),
                                        values.Out()),
          "kelbo2_connectionReadCurrentData");
    const auto cells = ReadRow(api, values.Get(), tags.size(), "kelbo2_connectionReadCurrentData");
    Table table({"Tag", "Type", "Value", "Updated"});
    // tags, cells and args.positionals run in parallel: index i means the same tag in all three.
    // The update time is not part of the cells and takes one more call per tag.
    for (std::size_t i = 0; i < tags.size(); ++i) {
        kelbo2_long timeUpdate = 0;
        Check(api.tagGetUpdateTime(tags[i], &timeUpdate), "kelbo2_tagGetUpdateTime");
        table.AddRow({args.positionals[i], TypeName(cells[i].type), cells[i].text, FormatTime(timeUpdate)});
    }
    table.Write(context.Out(), context.Csv());
    return kExitOk;
}

// Point r lies at start + interval * r, so both share one unit; an interval of 0 is left when a
// single point is asked for without --interval.
struct Series {
    std::int64_t start;
    std::int64_t interval;
    unsigned int count;
};

Series ParseSeries(const ParsedArgs& args) {
    const auto start = args.Get("--start");
    if (!start) throw UsageError("history needs --start");
    const auto count = args.Get("--count");
    const auto interval = args.Get("--interval");
    // A --count of 3 without --interval is refused below, while a missing --count means 1 and
    // needs none. kMaxObservations caps the count, which sizes the buffers in ReadSeries.
    Series series{ParseTime(*start, "--start"), 0, count ? ParseCount(*count, "--count", kMaxObservations) : 1};
    if (interval) {
        series.interval = ParseDuration(*interval, "--interval");
    } else if (series.count > 1) {
        throw UsageError("history needs --interval for more than one observation");
    }
    // Both must fit the interface before anything is asked of the plug-in.
    ToInterfaceTime(series.start, "--start");
    ToInterfaceTime(series.interval, "--interval");
    return series;
}

// Reads every observation in one call; the vectors are owned here the moment
// the call hands them over.
std::vector<OwnedVector> ReadSeries(CommandContext& context, const std::vector<kelbo2_tag_struct*>& tags,
                                    const Series& series) {
    const Api& api = context.Plugin();
    std::vector<kelbo2_vector_struct*> slots(series.count, nullptr);
    std::vector<OwnedVector> rows;
    // Room for all rows is taken before the call, so the loop that takes ownership does not have
    // to grow the list and cannot run out of memory for it with some handles still unowned.
    rows.reserve(series.count);
    Check(api.connectionReadHistoricalDataEx(context.Connection(), tags.data(), static_cast<unsigned int>(tags.size()),
                                             ToInterfaceTime(series.start, "--start"),
                                             ToInterfaceTime(series.interval, "--interval"), series.count,
                                             slots.data()),
          "kelbo2_connectionReadHistoricalDataEx");
    for (kelbo2_vector_struct* hRow : slots) rows.emplace_back(api, hRow);
    return rows;
}

int RunHistory(CommandContext& context, const ParsedArgs& args) {
    // Options and paths are checked before ResolveTags asks for the connection, so a usage error
    // does not wait for it.
    const Series series = ParseSeries(args);
    if (args.positionals.empty()) throw UsageError("history needs at least one tag path");
    const std::vector<kelbo2_tag_struct*> tags = ResolveTags(context, args.positionals);
    const std::vector<OwnedVector> rows = ReadSeries(context, tags, series);

    std::vector<std::string> headers{"Time"};
    headers.insert(headers.end(), args.positionals.begin(), args.positionals.end());
    Table table(std::move(headers));
    // A tag's column is right-aligned when it holds numbers only.
    std::vector<bool> numeric(tags.size(), true);
    for (unsigned int r = 0; r < series.count; ++r) {
        const auto cells = ReadRow(context.Plugin(), rows[r].Get(), tags.size(), "kelbo2_connectionReadHistoricalDataEx");
        // The time is worked out from the series, not read from the plug-in. With a start of 12:00
        // and an interval of 15m, row r = 2 is labelled 12:30.
        std::vector<std::string> line{FormatTime(series.start + series.interval * r)};
        for (std::size_t t = 0; t < cells.size(); ++t) {
            // One string is enough to clear the flag; a null does not, so a column of numbers with
            // gaps stays right-aligned.
            if (cells[t].type == KELBO2_VALUE_STRING) numeric[t] = false;
            line.push_back(cells[t].text);
        }
        table.AddRow(std::move(line));
    }
    for (std::size_t t = 0; t < tags.size(); ++t) {
        // Column 0 is Time, so tag t sits in column t + 1.
        if (numeric[t]) table.SetAlign(t + 1, Align::Right);
    }
    table.Write(context.Out(), context.Csv());
    return kExitOk;
}

}  // namespace

std::vector<Command> ReadCommands() {
    // ParseInvocation joins these option lists to the global ones before parsing, so an option
    // that ParseSeries reads must be listed here too. The limit in the --count text repeats
    // kMaxObservations and must change with it.
    return {
        {"current", "current PATH...", "show the current value of tags",
         "Reads the current value of every tag in one call and shows it with its type\n"
         "(float, string or null) and the time the tag was last updated.\n",
         {},
         RunCurrent},
        {"history", "history --start T [--interval S] [--count N] PATH...",
         "show tags at equally spaced times",
         "Reads the tags at N points in time, the first at T and each S after the one\n"
         "before, in one call: one row per point, one column per tag.  A null value\n"
         "shows as an empty cell.\n"
         "\n"
         "  --start T      the first point, e.g. 2026-11-30T12:00:00Z\n"
         "  --interval S   seconds between points, or with a unit: 90s, 15m, 1h, 1d\n"
         "                 (needed when N is more than 1)\n"
         "  --count N      the number of points, 1 to 1000000 (default 1)\n",
         {{"--start", true}, {"--interval", true}, {"--count", true}},
         RunHistory},
    };
}

}  // namespace kelbo2cli
