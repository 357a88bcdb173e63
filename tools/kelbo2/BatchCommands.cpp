// batches, batch and discrete: the batches of a node, and the values and
// discrete data of tags for one batch.
#include <charconv>
#include <climits>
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

// One row of the batches table, with both times in Unix seconds. An end of -1 marks a batch that
// is still running, which TimeField shows as "-".
struct BatchEntry {
    std::string name;
    std::int64_t begin;
    std::int64_t end;
};

// Reads the whole text as one decimal number. from_chars takes a leading minus, which the -1 of a
// running batch needs, but no blanks and no plus sign. It stops at the first character that does
// not fit, so the end pointer is compared too: "12x" throws instead of giving 12.
std::int64_t ParseBatchTime(const std::string& text) {
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        throw std::runtime_error("kelbo2_nodeGetActiveBatches returned a batch time that is no number: '" + text +
                                 "'");
    return value;
}

// A batch cell holds the name, a zero byte, the begin, a zero byte and the
// end.  The times are digits, but the name may itself hold zero bytes, so the
// last two split it.
BatchEntry SplitBatchCell(const CellValue& cell) {
    const std::string& text = cell.text;
    const auto second = text.rfind('\0');
    // A zero byte at position 0 leaves no room for an earlier one, and `second - 1` would wrap
    // round to npos and find the same byte again. For "B1", 0, "100", 0, "200" the zeros lie at 2
    // and 6, so the name is the first 2 characters and the begin is the 3 characters from position
    // 3.
    const auto first = second == std::string::npos || second == 0 ? std::string::npos : text.rfind('\0', second - 1);
    if (cell.type != KELBO2_VALUE_STRING || first == std::string::npos)
        throw std::runtime_error("kelbo2_nodeGetActiveBatches returned a cell that is not name, begin and end");
    return {text.substr(0, first), ParseBatchTime(text.substr(first + 1, second - first - 1)),
            ParseBatchTime(text.substr(second + 1))};
}

// Checks the arguments before it touches the connection, so a mistyped command is reported without
// loading the plug-in. Equal start and end times are accepted; only an end before the start is
// refused.
int RunBatches(CommandContext& context, const ParsedArgs& args) {
    if (args.positionals.size() != 1) throw UsageError("batches takes exactly one node path");
    const kelbo2_long timeStart =
        args.Has("--start") ? ToInterfaceTime(context.TimeOption(args, "--start"), "--start") : 0;
    // INT32_MAX seconds is 2038-01-19T03:14:07Z, the default the help text promises; the two must
    // change together.
    const kelbo2_long timeEnd =
        args.Has("--end") ? ToInterfaceTime(context.TimeOption(args, "--end"), "--end") : INT32_MAX;
    if (timeEnd < timeStart) throw UsageError("--end lies before --start");

    kelbo2_connection_struct* hConnection = context.Connection();
    const Api& api = context.Plugin();
    PathResolver resolver(api, hConnection);
    kelbo2_node_struct* hNode = resolver.FindNode(args.positionals.front());
    OwnedVector batches(api);
    // Marked after the path lookup, so that log lines written while finding the node are not taken
    // as the reason when this call fails.
    context.BeginCall();
    Check(api.nodeGetActiveBatches(hNode, timeStart, timeEnd, batches.Out()), "kelbo2_nodeGetActiveBatches");
    Table table({"Batch", "Begin", "End"});
    for (const CellValue& cell : ReadCells(api, batches.Get())) {
        const BatchEntry entry = SplitBatchCell(cell);
        table.AddRow({entry.name, context.TimeField(entry.begin), context.TimeField(entry.end)});
    }
    table.Write(context.Out(), context.Format());
    return kExitOk;
}

// The hint from --hint, or none when it is not given.
std::optional<kelbo2_long> Hint(const CommandContext& context, const ParsedArgs& args) {
    if (!args.Has("--hint")) return std::nullopt;
    return ToInterfaceTime(context.TimeOption(args, "--hint"), "--hint");
}

// Opens the connection and resolves the words after the batch name to tag handles. The resolver is
// gone when the callers use the handles, so these must not depend on its lifetime. Callers label
// tag i with positionals[i + 1], which relies on FindTags keeping the order of the paths.
std::vector<kelbo2_tag_struct*> BatchTags(CommandContext& context, const ParsedArgs& args, const char* command) {
    if (args.positionals.size() < 2)
        throw UsageError(std::string(command) + " needs a batch name and at least one tag path");
    kelbo2_connection_struct* hConnection = context.Connection();
    PathResolver resolver(context.Plugin(), hConnection);
    return resolver.FindTags(std::vector<std::string>(args.positionals.begin() + 1, args.positionals.end()));
}

int RunBatch(CommandContext& context, const ParsedArgs& args) {
    // Read first, so that a bad --hint is reported before the connection is opened.
    const auto hint = Hint(context, args);
    const std::vector<kelbo2_tag_struct*> tags = BatchTags(context, args, "batch");
    const Api& api = context.Plugin();
    kelbo2_connection_struct* hConnection = context.Connection();
    const std::string& name = args.positionals.front();
    const auto uNumTags = static_cast<unsigned int>(tags.size());
    // Declared before the read, so the vector has an owner from the moment the plug-in fills it,
    // also when a later step throws.
    OwnedVector values(api);
    // Without a hint the plug-in's own form takes the machine's clock.
    context.BeginCall({tags.size(), 1});
    if (hint) {
        Check(api.connectionReadBatchDataEx(hConnection, tags.data(), uNumTags, name.c_str(), *hint,
                                            values.Out()),
              "kelbo2_connectionReadBatchDataEx");
    } else {
        Check(api.connectionReadBatchData(hConnection, tags.data(), uNumTags, name.c_str(), values.Out()),
              "kelbo2_connectionReadBatchData");
    }
    const std::vector<CellValue> cells = ReadCells(api, values.Get());
    // The loop below indexes `cells` by tag, so a shorter vector would be read past its end and a
    // longer one would lose values unnoticed.
    if (cells.size() != tags.size()) throw std::runtime_error("the batch read returned a cell count unlike the tags'");
    Table table({"Tag", "Type", "Value"});
    for (std::size_t i = 0; i < tags.size(); ++i)
        table.AddRow({args.positionals[i + 1], TypeName(cells[i].type), ValueField(cells[i])});
    table.Write(context.Out(), context.Format());
    return kExitOk;
}

// Reads one vector per tag in a single call and prints their cells as rows. Tags may have
// different numbers of values, so the index column starts again at 0 for each tag, and a tag with
// an empty vector adds no row.
int RunDiscrete(CommandContext& context, const ParsedArgs& args) {
    const auto hint = Hint(context, args);
    // The discrete read always takes a hint; without one it is now, as for
    // the batch read.
    const kelbo2_long timeHint = hint ? *hint : ToInterfaceTime(context.Now(), "the current time");
    const std::vector<kelbo2_tag_struct*> tags = BatchTags(context, args, "discrete");
    const Api& api = context.Plugin();
    std::vector<kelbo2_vector_struct*> slots(tags.size(), nullptr);
    std::vector<OwnedVector> data;
    // Reserved before the read, so that taking over the returned vectors needs no further
    // allocation that could fail halfway and leave some without an owner.
    data.reserve(tags.size());
    context.BeginCall({tags.size(), 0});
    // BatchTags has already opened the connection, so Connection() just returns it here. A first
    // open at this point would call BeginCall itself and overwrite the call size set above.
    Check(api.connectionReadDiscreteData(context.Connection(), tags.data(), static_cast<unsigned int>(tags.size()),
                                         args.positionals.front().c_str(), timeHint, slots.data()),
          "kelbo2_connectionReadDiscreteData");
    // From here on each OwnedVector holds its tag's handle, and data[t] belongs to tags[t].
    for (kelbo2_vector_struct* hVector : slots) data.emplace_back(api, hVector);

    Table table({"Tag", "Index", "Type", "Value"});
    table.SetAlign(1, Align::Right);
    for (std::size_t t = 0; t < tags.size(); ++t) {
        const std::vector<CellValue> cells = ReadCells(api, data[t].Get());
        for (std::size_t i = 0; i < cells.size(); ++i)
            table.AddRow({args.positionals[t + 1], Field::Number(std::to_string(i)), TypeName(cells[i].type),
                          ValueField(cells[i])});
    }
    table.Write(context.Out(), context.Format());
    return kExitOk;
}

// Shared by batch and discrete, which copy it into their rule lists. It is built during static
// initialization, so BatchCommands must not be called from another file's static initializer,
// which might run earlier.
const OptionRule kHint{"--hint", true, "T",
                       "picks among batches of the same name (default:\n"
                       "now); the access library decides how"};

}  // namespace

// --from and --to carry an empty help text and name the option they stand for. ParseArgs therefore
// stores them as --start and --end, the only names RunBatches looks up, and OptionHelp prints them
// beside those options.
std::vector<Command> BatchCommands() {
    return {
        {"batches", "batches NODE [--start T] [--end T]", "list the batches active on a node",
         "Lists the batches that were active on the node between the two times, in\n"
         "the access library's order, with their begin and end; a running batch\n"
         "ends at -.\n",
         {{"--start", true, "T", "the start of the range\n(default 1970-01-01T00:00:00Z)"},
          {"--from", true, "T", "", "--start"},
          {"--end", true, "T", "the end of the range\n(default 2038-01-19T03:14:07Z)"},
          {"--to", true, "T", "", "--end"}},
         RunBatches},
        {"batch", "batch NAME [--hint T] PATH...", "show the values of tags for a batch",
         "Reads one value per tag for the batch named NAME, in one call.\n",
         {kHint},
         RunBatch},
        {"discrete", "discrete NAME [--hint T] PATH...", "show the discrete data of tags for a batch",
         "Reads the discrete (sample) data of every tag for the batch named NAME,\n"
         "in one call: one row per value, numbered from 0 within its tag.  A tag\n"
         "without data has no rows.\n",
         {kHint},
         RunDiscrete},
    };
}

}  // namespace kelbo2cli
