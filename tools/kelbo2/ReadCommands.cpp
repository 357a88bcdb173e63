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
    OwnedVector values(api);
    context.BeginCall({tags.size(), 1});
    Check(api.connectionReadCurrentData(context.Connection(), tags.data(), static_cast<unsigned int>(tags.size()),
                                        values.Out()),
          "kelbo2_connectionReadCurrentData");
    const auto cells = ReadRow(api, values.Get(), tags.size(), "kelbo2_connectionReadCurrentData");
    Table table({"Tag", "Type", "Value", "Updated"});
    for (std::size_t i = 0; i < tags.size(); ++i) {
        kelbo2_long timeUpdate = 0;
        context.BeginCall();
        Check(api.tagGetUpdateTime(tags[i], &timeUpdate), "kelbo2_tagGetUpdateTime");
        table.AddRow({args.positionals[i], TypeName(cells[i].type), ValueField(cells[i]),
                      context.TimeField(timeUpdate)});
    }
    table.Write(context.Out(), context.Format());
    return kExitOk;
}

// Point r lies at start + interval * r, so both share one unit; an interval of 0 is left when a
// single point is asked for without --interval.
struct Series {
    std::int64_t start;
    std::int64_t interval;
    unsigned int count;
};

// The number of points from the start to the last step at or before the end.
unsigned int CountToEnd(std::int64_t start, std::int64_t end, std::int64_t interval) {
    if (interval == 0) {
        if (end != start) throw UsageError("an --interval of 0 never reaches an --end after --start");
        return 1;
    }
    const std::int64_t count = (end - start) / interval + 1;
    if (count > kMaxObservations)
        throw UsageError("--start to --end every " + std::to_string(interval) + " s makes " + std::to_string(count) +
                         " points, more than the " + std::to_string(kMaxObservations) + " that kelbo2 reads at once");
    return static_cast<unsigned int>(count);
}

// Any two of --end, --interval and --count make the series; all three must
// agree.  --count alone with --end spaces the points evenly.
Series ParseSeries(const CommandContext& context, const ParsedArgs& args) {
    if (!args.Has("--start")) throw UsageError("history needs --start");
    Series series{context.TimeOption(args, "--start"), 0, 1};
    ToInterfaceTime(series.start, "--start");
    const auto count = args.Get("--count");
    const auto interval = args.Get("--interval");
    if (count) series.count = ParseCount(*count, "--count", kMaxObservations);
    if (interval) series.interval = ToInterfaceTime(ParseDuration(*interval, "--interval"), "--interval");
    if (!args.Has("--end")) {
        if (!interval && series.count > 1) throw UsageError("history needs --interval or --end for more than one point");
        return series;
    }
    const std::int64_t end = context.TimeOption(args, "--end");
    ToInterfaceTime(end, "--end");
    if (end < series.start) throw UsageError("--end lies before --start");
    if (interval) {
        const unsigned int points = CountToEnd(series.start, end, series.interval);
        if (count && points != series.count)
            throw UsageError("--count " + *count + " disagrees with --start, --end and --interval, which make " +
                             std::to_string(points) + " points");
        series.count = points;
    } else if (!count) {
        if (end != series.start) throw UsageError("--end needs --interval or --count to space the points");
    } else if (series.count > 1) {
        if ((end - series.start) % (series.count - 1) != 0)
            throw UsageError("--count " + *count + " points from --start to --end are not whole seconds apart");
        series.interval = (end - series.start) / (series.count - 1);
    } else if (end != series.start) {
        throw UsageError("--count 1 with an --end after --start: give --interval or more points");
    }
    return series;
}

// Reads every observation in one call; the vectors are owned here the moment
// the call hands them over.
std::vector<OwnedVector> ReadSeries(CommandContext& context, const std::vector<kelbo2_tag_struct*>& tags,
                                    const Series& series) {
    const Api& api = context.Plugin();
    kelbo2_connection_struct* hConnection = context.Connection();
    std::vector<kelbo2_vector_struct*> slots(series.count, nullptr);
    std::vector<OwnedVector> rows;
    rows.reserve(series.count);
    context.BeginCall({tags.size(), series.count});
    Check(api.connectionReadHistoricalDataEx(hConnection, tags.data(), static_cast<unsigned int>(tags.size()),
                                             ToInterfaceTime(series.start, "--start"),
                                             ToInterfaceTime(series.interval, "--interval"), series.count,
                                             slots.data()),
          "kelbo2_connectionReadHistoricalDataEx");
    for (kelbo2_vector_struct* hRow : slots) rows.emplace_back(api, hRow);
    return rows;
}

int RunHistory(CommandContext& context, const ParsedArgs& args) {
    const Series series = ParseSeries(context, args);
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
        std::vector<Field> line{context.TimeField(series.start + series.interval * r)};
        for (std::size_t t = 0; t < cells.size(); ++t) {
            if (cells[t].type == KELBO2_VALUE_STRING) numeric[t] = false;
            line.push_back(ValueField(cells[t]));
        }
        table.AddRow(std::move(line));
    }
    for (std::size_t t = 0; t < tags.size(); ++t) {
        if (numeric[t]) table.SetAlign(t + 1, Align::Right);
    }
    table.Write(context.Out(), context.Format());
    return kExitOk;
}

}  // namespace

std::vector<Command> ReadCommands() {
    return {
        {"current", "current PATH...", "show the current value of tags",
         "Reads the current value of every tag in one call and shows it with its type\n"
         "(float, string or null) and the time the tag was last updated.\n",
         {},
         RunCurrent},
        {"history", "history --start T [--end T] [--interval S] [--count N] PATH...",
         "show tags at equally spaced times",
         "Reads the tags at points in time, the first at --start and each --interval\n"
         "after the one before, in one call: one row per point, one column per tag.\n"
         "Any two of --end, --interval and --count make the series: with --end the\n"
         "last point is the last step at or before it, and --count with --end spaces\n"
         "the points evenly; given all three, they must agree.  A null value shows\n"
         "as an empty cell.\n",
         {{"--start", true, "T", "the first point: 2026-11-30T12:00:00Z, now-1d"},
          {"--from", true, "T", "", "--start"},
          {"--end", true, "T", "the last point at the latest"},
          {"--to", true, "T", "", "--end"},
          {"--interval", true, "S", "the time between points: 90, 90s, 15min, 1h"},
          {"--count", true, "N", "the number of points, 1 to 1000000 (default 1)"}},
         RunHistory},
    };
}

}  // namespace kelbo2cli
