/*
 * Builds each path by copying the parent's steps and adding one, and later checks it by walking
 * the script again from the top-level nodes.
 */
#include "tests/support/TreePath.h"

namespace scripted {

TreePath TreePath::TopLevel(const ConnectionScript& script, std::size_t uIndex) {
    TreePath path;
    path.m_steps.push_back(StepInto(script.nodes, uIndex));
    return path;
}

TreePath TreePath::Child(const NodeScript& rNode, std::size_t uIndex) const {
    TreePath path = *this;
    path.m_steps.push_back(StepInto(rNode.children, uIndex));
    return path;
}

TreePath TreePath::Tag(const NodeScript& rNode, std::size_t uIndex) const {
    TreePath path = *this;
    path.m_steps.push_back(StepInto(rNode.tags, uIndex));
    path.m_bEndsInTags = true;
    return path;
}

bool TreePath::Holds(const ConnectionScript& script) const {
    const std::vector<NodeScript>* pNodes = &script.nodes;
    const NodeScript* pNode = nullptr;
    for (std::size_t k = 0; k < m_steps.size(); ++k) {
        const Step& step = m_steps[k];
        // Tags end a path, so this step is compared with the tags of the node found just before.
        if (m_bEndsInTags && k + 1 == m_steps.size()) return pNode && Matches(pNode->tags, step);
        if (!Matches(*pNodes, step)) return false;
        // The index is used only after address and length have matched, which keeps it within the
        // list.
        pNode = &(*pNodes)[step.uIndex];
        pNodes = &pNode->children;
    }
    return true;
}

}  // namespace scripted
