#include "adapter/scenario/ScenarioModel.h"

namespace historian::scenario {

// Goes down to a node without children and frees it from its parent, then
// goes on from the parent.  The way back up is written into each node on the
// way down, so nothing is allocated.
NodeModel::~NodeModel() {
    NodeModel* pAt = this;
    while (pAt != this || !nodes.empty()) {
        if (!pAt->nodes.empty()) {
            NodeModel* pChild = pAt->nodes.back().get();
            pChild->pParent = pAt;
            pAt = pChild;
        } else {
            NodeModel* pUp = pAt->pParent;
            pUp->nodes.pop_back();  // frees pAt, which has no children left
            pAt = pUp;
        }
    }
}

std::string NodeModel::Path() const {
    std::vector<const std::string*> names;
    for (const NodeModel* p = this; p->pParent != nullptr; p = p->pParent) names.push_back(&p->name);
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) path += (path.empty() ? "" : "/") + **it;
    return path;
}

namespace {

// The part of a path up to its next "/", and the rest after it (npos: none).
std::string_view Segment(std::string_view path, std::size_t& rBegin) {
    const std::size_t slash = path.find('/', rBegin);
    const std::string_view segment = path.substr(rBegin, slash == std::string_view::npos ? slash : slash - rBegin);
    rBegin = slash == std::string_view::npos ? slash : slash + 1;
    return segment;
}

template <class T>
const T* Named(const std::unordered_map<std::string_view, const T*>& items, std::string_view name) {
    const auto it = items.find(name);
    return it == items.end() ? nullptr : it->second;
}

}  // namespace

const NodeModel* FindNode(const NodeModel& from, std::string_view relativePath) {
    const NodeModel* pNode = &from;
    for (std::size_t begin = 0; pNode != nullptr && begin != std::string_view::npos;) {
        pNode = Named(pNode->nodesByName, Segment(relativePath, begin));
    }
    return pNode;
}

const TagModel* FindTag(const NodeModel& from, std::string_view relativePath) {
    const std::size_t slash = relativePath.rfind('/');
    const NodeModel* pNode = slash == std::string_view::npos ? &from : FindNode(from, relativePath.substr(0, slash));
    if (pNode == nullptr) return nullptr;
    return Named(pNode->tagsByName, slash == std::string_view::npos ? relativePath : relativePath.substr(slash + 1));
}

const char* OperationName(Operation operation) noexcept {
    // Has no default case, so that a compiler with switch warnings can point out an operation
    // added to the enum but not here.
    switch (operation) {
    case Operation::Nodes: return "Nodes";
    case Operation::MoveNext: return "MoveNext";
    case Operation::CurrentTime: return "CurrentTime";
    case Operation::ReadCurrentData: return "ReadCurrentData";
    case Operation::ReadHistoricalData: return "ReadHistoricalData";
    case Operation::ReadBatchData: return "ReadBatchData";
    case Operation::ReadDiscreteData: return "ReadDiscreteData";
    case Operation::LogMessage: return "LogMessage";
    case Operation::Dispose: return "Dispose";
    case Operation::GetName: return "GetName";
    case Operation::GetNumNodes: return "GetNumNodes";
    case Operation::GetNumTags: return "GetNumTags";
    case Operation::GetNode: return "GetNode";
    case Operation::GetTag: return "GetTag";
    case Operation::GetActiveBatches: return "GetActiveBatches";
    case Operation::GetBatchInfo: return "GetBatchInfo";
    case Operation::GetUpdateTime: return "GetUpdateTime";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast; callers get a
    // text even then, not null.
    return "?";
}

}  // namespace historian::scenario
