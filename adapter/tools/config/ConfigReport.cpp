/*
 * Prints a historian's tree as indented text, in a full or a short form. Both forms share one
 * depth-first walk over the connection's nodes, and the pointer to the sample counts, handed down
 * through every level, selects the form: with counts a tag line shows type, step flag and number
 * of samples, with null only name and newest time. The full form first reads a summary and the
 * counts inside one read session, then walks the tree in that same session.
 */
#include "adapter/tools/config/ConfigReport.h"

#include <string>
#include <unordered_map>

#include "adapter/sqlite/FileSummary.h"
#include "adapter/core/TreeTag.h"
#include "adapter/core/HistorianTime.h"

namespace config {

namespace {

using SampleCounts = std::unordered_map<std::int64_t, std::int64_t>;

// One grouped query serves the whole report, instead of a count for each tag. A tag without
// samples has no group and so no entry in the map; PrintTag takes a missing entry as 0.
SampleCounts CountSamples(const historian::sqlite::Database& database) {
    SampleCounts counts;
    historian::sqlite::Statement statement = database.Prepare("SELECT tag, count(*) FROM samples GROUP BY tag");
    while (statement.Step()) counts[statement.ColumnInt64(0)] = statement.ColumnInt64(1);
    return counts;
}

// The text followed by blanks up to `width` characters (not bytes, so that
// names such as "Füllstand" line up).
std::string Padded(const std::string& utf8, std::size_t width) {
    std::size_t characters = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: "Füllstand" has 10 bytes
    // but counts 9 characters, so a width of 29 adds 20 blanks.
    for (unsigned char c : utf8) characters += (c & 0xC0) != 0x80 ? 1 : 0;
    // A text that fills the width or exceeds it is not cut; it gets one blank, so that it never
    // runs into the next column.
    return characters >= width ? utf8 + " " : utf8 + std::string(width - characters, ' ');
}

std::string Time(runtime::DateTime time) { return historian::FormatIsoMilliseconds(historian::ToUnixMilliseconds(time)); }

void PrintBatches(orvid::INode& rNode, const std::string& indent, std::FILE* pOut) {
    // The widest possible range, so that the batches are not narrowed by time.
    const auto hBatches = rNode.GetActiveBatches(historian::MinUtc(), historian::MaxUtc());
    if (!hBatches) return;
    std::int32_t running = 0;
    for (std::int32_t i = 0; i < hBatches->Count(); ++i) {
        // A batch that is still running carries MaxUtc as its end.
        if ((*hBatches)[i].end == historian::MaxUtc()) ++running;
    }
    const orvid::BatchInfo& last = (*hBatches)[hBatches->Count() - 1];
    std::fprintf(pOut, "%s  [%d batches, %d running; last %s from %s]\n", indent.c_str(), hBatches->Count(), running,
                 last.name.ToUtf8().c_str(), Time(last.begin).c_str());
}

// Without counts (a server's tag) only the name and the newest sample's time.
void PrintTag(orvid::ITag& rTag, const SampleCounts* pCounts, const std::string& indent, std::FILE* pOut) {
    if (pCounts == nullptr) {
        const runtime::DateTime updated = rTag.GetUpdateTime();
        std::fprintf(pOut, "%s  %s%s\n", indent.c_str(), Padded(rTag.GetName().ToUtf8(), 29).c_str(),
                     updated == historian::MinUtc() ? "no samples" : ("last " + Time(updated)).c_str());
        return;
    }
    const SampleCounts& counts = *pCounts;
    // The type and id are not part of what ITag is used for here, so the tag must be a TreeTag;
    // the cast throws std::bad_cast for any other. Pass counts only with a connection whose tags
    // are of that kind.
    const auto& tag = dynamic_cast<historian::TreeTag&>(rTag);
    const auto found = counts.find(tag.Info().id);
    const std::int64_t samples = found == counts.end() ? 0 : found->second;
    const runtime::DateTime updated = rTag.GetUpdateTime();
    std::fprintf(pOut, "%s  %s%-7s%s %8lld samples  %s\n", indent.c_str(), Padded(rTag.GetName().ToUtf8(), 29).c_str(),
                 historian::TagValueTypeName(tag.Info().type), tag.Info().step ? " step" : "     ",
                 static_cast<long long>(samples), samples > 0 ? ("last " + Time(updated)).c_str() : "");
}

// Children are printed two blanks deeper than their parent, after its batches and tags. Tag lines
// add two blanks of their own, so a top-level node's tags start in the same column as its child
// nodes, which the closing slash tells apart.
void PrintNode(orvid::INode& rNode, const SampleCounts* pCounts, const std::string& indent, std::FILE* pOut) {
    std::fprintf(pOut, "%s%s/\n", indent.c_str(), rNode.GetName().ToUtf8().c_str());
    PrintBatches(rNode, indent, pOut);
    for (std::int32_t i = 0; i < rNode.GetNumTags(); ++i) PrintTag(*rNode.GetTag(i), pCounts, indent, pOut);
    for (std::int32_t i = 0; i < rNode.GetNumNodes(); ++i) PrintNode(*rNode.GetNode(i), pCounts, indent + "  ", pOut);
}

void PrintNodes(orvid::IConnection& rConnection, const SampleCounts* pCounts, std::FILE* pOut) {
    const auto hEnumerator = rConnection.Nodes()->GetEnumerator();
    while (hEnumerator->MoveNext()) PrintNode(*hEnumerator->Current(), pCounts, "", pOut);
    hEnumerator->Dispose();
}

}  // namespace

void PrintReport(historian::sqlite::SqliteConnection& rConnection, std::FILE* pOut) {
    // The summary and the counts come from one session, so the total in the heading and the
    // numbers beside the tags describe the same state of the file.
    rConnection.Data().Within([&](historian::sqlite::ReadSession& rSession) {
        const historian::sqlite::Database& database = rSession.File();
        const historian::sqlite::FileSummary summary = historian::sqlite::FileSummary::Read(database);
        std::fprintf(pOut, "historian %s\n", database.Path().c_str());
        std::fprintf(pOut, "  %lld nodes, %lld tags, %lld samples, %lld batches (%lld running), %lld batch values\n",
                     static_cast<long long>(summary.nodes), static_cast<long long>(summary.tags),
                     static_cast<long long>(summary.samples), static_cast<long long>(summary.batches),
                     static_cast<long long>(summary.runningBatches), static_cast<long long>(summary.batchValues));
        // Without samples there is no first or last time to show, so the line is left out.
        if (summary.hasSamples) {
            std::fprintf(pOut, "  samples from %s to %s\n",
                         historian::FormatIsoMilliseconds(summary.firstSample).c_str(),
                         historian::FormatIsoMilliseconds(summary.lastSample).c_str());
        }
        const SampleCounts counts = CountSamples(database);
        PrintNodes(rConnection, &counts, pOut);
    });
}

// Null counts keep PrintTag away from the cast to TreeTag, so this works for any connection.
void PrintTree(orvid::IConnection& rConnection, std::FILE* pOut) { PrintNodes(rConnection, nullptr, pOut); }

}  // namespace config
