#include "adapter/sqlite/BatchCatalog.h"

#include <string_view>
#include <utility>
#include <vector>

#include "runtime/Exception.h"
#include "adapter/core/HistorianTime.h"
#include "adapter/core/PresentedName.h"
#include "adapter/sqlite/TagValue.h"

namespace historian::sqlite {

namespace {

// The UTF-8 of U+FFFD, which the decoder puts for each ill-formed sequence.
constexpr std::string_view kReplacement = "\xef\xbf\xbd";

// The bounds [lower, upper) of the stored names that may be presented as
// `name` (a presented name: well-formed, without a zero byte); no upper bound
// when empty.  Decoding keeps a name's well-formed start, and a zero byte ends
// the name, so the stored bytes begin with `name` up to its first U+FFFD; with
// none, they are `name` itself or `name` followed by a zero byte and more.
std::pair<std::string, std::string> NameBounds(const std::string& name) {
    const std::size_t replaced = name.find(kReplacement);
    if (replaced == std::string::npos) return {name, name + '\x01'};
    std::string lower = name.substr(0, replaced);
    if (lower.empty()) return {lower, {}};
    // Well-formed UTF-8 holds no 0xff byte, so the last byte can be raised.
    std::string upper = lower;
    upper.back() = static_cast<char>(static_cast<unsigned char>(upper.back()) + 1);
    return {std::move(lower), std::move(upper)};
}

// Runs one of the selection statements, whose parameters ?1 and ?4 bound the
// name, ?2 is the hint; the first row whose stored name is presented as
// `name` is the answer; false when no batch has the name.
bool RunSelection(Statement& rStatement, const std::string& name, runtime::DateTime hint, const std::int64_t* pNode,
                  SelectedBatch& rBatch) {
    const auto [lower, upper] = NameBounds(name);
    StatementUse use(rStatement);
    use->BindText(1, lower);
    use->BindInt64(2, ToUnixMilliseconds(hint));
    if (pNode != nullptr) use->BindInt64(3, *pNode);
    if (upper.empty()) {
        use->BindNull(4);
    } else {
        use->BindText(4, upper);
    }
    while (use->Step()) {
        const std::string_view stored = use->ColumnText(3);
        if (stored != name && PresentedName(stored) != name) continue;
        rBatch.id = use->ColumnInt64(0);
        rBatch.begin = use->ColumnInt64(1);
        rBatch.running = use->KindOf(2) == ColumnKind::Null;
        rBatch.end = rBatch.running ? 0 : use->ColumnInt64(2);
        return true;
    }
    return false;
}

}  // namespace

SelectedBatch ReadSelectedBatch(ReadSession& rSession, const runtime::String& name, runtime::DateTime hint,
                                const std::int64_t* pNodeId, const std::string& nodePath) {
    Queries& rQueries = rSession.Statements();
    // A host asks by a name it was given, which holds no zero byte; a name
    // that does is asked for by what a host would be given.
    const std::string utf8 = PresentedName(name.ToUtf8());
    SelectedBatch batch;
    Statement& rSelection = pNodeId != nullptr ? rQueries.batchByNameOnNode : rQueries.batchByName;
    if (!RunSelection(rSelection, utf8, hint, pNodeId, batch)) {
        throw runtime::ArgumentException(runtime::String::FromUtf8(
            "There is no batch named '" + utf8 + (pNodeId != nullptr ? "' on the node '" + nodePath : "") + "'."));
    }
    return batch;
}

runtime::Ref<orvid::BatchInfoList> ReadActiveBatches(ReadSession& rSession, std::int64_t nodeId,
                                                      runtime::DateTime start, runtime::DateTime end) {
    StatementUse use(rSession.Statements().activeBatches);
    use->BindInt64(1, nodeId);
    use->BindInt64(2, ToUnixMilliseconds(start));
    use->BindInt64(3, ToUnixMilliseconds(end));
    std::vector<orvid::BatchInfo> batches;
    while (use->Step()) {
        const bool running = use->KindOf(2) == ColumnKind::Null;
        batches.push_back(orvid::BatchInfo{runtime::String::FromUtf8(PresentedName(use->ColumnText(0))),
                                            FromUnixMilliseconds(use->ColumnInt64(1)),
                                            running ? MaxUtc() : FromUnixMilliseconds(use->ColumnInt64(2))});
    }
    if (batches.empty()) return nullptr;
    return runtime::New<orvid::BatchInfoList>(std::move(batches));
}

void ReadBatchValues(ReadSession& rSession, const TagList& tags, std::int64_t batchId,
                     runtime::ObjectArray& rValues) {
    for (std::size_t i = 0; i < tags.size(); ++i) {
        StatementUse use(rSession.Statements().batchValue);
        use->BindInt64(1, batchId);
        use->BindInt64(2, tags[i]->id);
        if (!use->Step()) continue;
        runtime::Object value = BoxColumn(*use, 0, tags[i]->type);
        if (!value.IsNull()) rValues[static_cast<std::int64_t>(i)] = std::move(value);
    }
}

}  // namespace historian::sqlite
