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

SelectedBatch SelectBatch(Queries& rQueries, const runtime::String& name, runtime::DateTime hint) {
    const std::string utf8 = name.ToUtf8();
    SelectedBatch batch;
    if (!RunSelection(rQueries.batchByName, utf8, hint, nullptr, batch)) {
        throw runtime::ArgumentException(runtime::String::FromUtf8("There is no batch named '" + utf8 + "'."));
    }
    return batch;
}

SelectedBatch SelectBatchOfNode(Queries& rQueries, const runtime::String& name, runtime::DateTime hint,
                                std::int64_t nodeId, const std::string& nodePath) {
    const std::string utf8 = name.ToUtf8();
    SelectedBatch batch;
    if (!RunSelection(rQueries.batchByNameOnNode, utf8, hint, &nodeId, batch)) {
        throw runtime::ArgumentException(
            runtime::String::FromUtf8("There is no batch named '" + utf8 + "' on the node '" + nodePath + "'."));
    }
    return batch;
}

runtime::Ref<orvid::BatchInfoList> ActiveBatches(Queries& rQueries, std::int64_t nodeId, runtime::DateTime start,
                                                  runtime::DateTime end) {
    StatementUse use(rQueries.activeBatches);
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

runtime::Object BatchValue(Queries& rQueries, std::int64_t batchId, const TagInfo& tag) {
    StatementUse use(rQueries.batchValue);
    use->BindInt64(1, batchId);
    use->BindInt64(2, tag.id);
    if (!use->Step()) return runtime::Object();
    return BoxColumn(*use, 0, tag.type);
}

}  // namespace historian::sqlite
