// Node queries: answered from what the tree stored at the open.
#include "interface/Conversions.h"
#include "interface/Handles.h"
#include "values/StringHandle.h"
#include "model/Node.h"
#include "interface/kelbo2.h"

extern "C" {

// Answers the host's questions about one node, its name, child nodes and tags, without calling the
// access library. The host walks the tree by asking for a count and then for each index below it,
// and a child's handle goes back into the same functions to reach the next level. Child and tag
// handles point into the connection's tree and are valid only until it closes.
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_nodeGetName(kelbo2_node_struct* hNode,
                                                             kelbo2_string_struct** phName) KELBO2_NOEXCEPT {
    if (hNode == nullptr || phName == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    // The result of CreateStringHandle is returned as it is, so its failure becomes the status of
    // this call.
    return kelbo::CreateStringHandle(kelbo::GetNode(hNode)->GetName().c_str(), phName);
}

// Direct children only: a node with 2 children that have 5 each answers 2.
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_nodeGetNumNodes(kelbo2_node_struct* hNode,
                                                                 unsigned int* puNumNodes) KELBO2_NOEXCEPT {
    if (hNode == nullptr || puNumNodes == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    *puNumNodes = kelbo::NarrowCount(kelbo::GetNode(hNode)->GetNumNodes());
    return KELBO2_STATUS_OK;
}

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_nodeGetNode(kelbo2_node_struct* hNode, unsigned int uNodeIndex,
                                                             kelbo2_node_struct** phNode) KELBO2_NOEXCEPT {
    if (hNode == nullptr || phNode == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    const kelbo::Node* pNode = kelbo::GetNode(hNode);
    // Node::GetNode does no range check of its own; for a leaf the count is 0, so every index is
    // refused here.
    if (uNodeIndex >= pNode->GetNumNodes()) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    *phNode = kelbo::ToHandle(pNode->GetNode(uNodeIndex));
    return KELBO2_STATUS_OK;
}

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_nodeGetNumTags(kelbo2_node_struct* hNode,
                                                                unsigned int* puNumTags) KELBO2_NOEXCEPT {
    if (hNode == nullptr || puNumTags == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    *puNumTags = kelbo::NarrowCount(kelbo::GetNode(hNode)->GetNumTags());
    return KELBO2_STATUS_OK;
}

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_nodeGetTag(kelbo2_node_struct* hNode, unsigned int uTagIndex,
                                                            kelbo2_tag_struct** phTag) KELBO2_NOEXCEPT {
    if (hNode == nullptr || phTag == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    const kelbo::Node* pNode = kelbo::GetNode(hNode);
    // Positions are those of the tags that were built: if the second of 3 tags failed at the open,
    // index 1 gives the access library's third tag and index 2 is refused.
    if (uTagIndex >= pNode->GetNumTags()) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    *phTag = kelbo::ToHandle(pNode->GetTag(uTagIndex));
    return KELBO2_STATUS_OK;
}

}  // extern "C"
