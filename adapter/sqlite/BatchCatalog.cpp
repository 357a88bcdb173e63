#include "adapter/sqlite/BatchCatalog.h"

#include <vector>

#include "runtime/Exception.h"
#include "adapter/core/HistorianTime.h"
#include "adapter/sqlite/TagValue.h"

namespace historian::sqlite {

namespace {

// Runs one of the selection statements, whose parameters ?1 and ?2 are the
// name and the hint; false when no batch has the name.
bool RunSelection(Statement& rStatement, const std::string& name, runtime::DateTime hint, const std::int64_t* pNode,
                  SelectedBatch& rBatch) {
    StatementUse use(rStatement);
    use->BindText(1, name);
    use->BindInt64(2, ToUnixMilliseconds(hint));
    if (pNode != nullptr) use->BindInt64(3, *pNode);
    if (!use->Step()) return false;
    rBatch.id = use->ColumnInt64(0);
    rBatch.begin = use->ColumnInt64(1);
    rBatch.running = use->KindOf(2) == ColumnKind::Null;
    rBatch.end = rBatch.running ? 0 : use->ColumnInt64(2);
    return true;
}

}  // namespace

SelectedBatch ReadSelectedBatch(ReadSession& rSession, const runtime::String& name, runtime::DateTime hint,
                                const std::int64_t* pNodeId, const std::string& nodePath) {
    Queries& rQueries = rSession.Statements();
    const std::string utf8 = name.ToUtf8();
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
        batches.push_back(orvid::BatchInfo{runtime::String::FromUtf8(use->ColumnText(0)),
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
