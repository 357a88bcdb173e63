// How a scripted node or tag reached its script in the tree: for each list
// from the top-level nodes down to the list that holds it, where the list
// lay, how long it was and which element was taken.  Adding or removing a
// node or tag moves or resizes a list, and a pointer taken from it may then
// dangle; Holds tells whether that happened, reading only lists it has
// checked on the way down.
#pragma once

#include <cstddef>
#include <vector>

#include "tests/support/Script.h"

namespace scripted {

class TreePath {
public:
    // The path of the top-level node at uIndex.
    static TreePath TopLevel(const ConnectionScript& script, std::size_t uIndex);
    // The path of the child node or of the tag at uIndex of rNode, the node
    // this path leads to.
    TreePath Child(const NodeScript& rNode, std::size_t uIndex) const;
    TreePath Tag(const NodeScript& rNode, std::size_t uIndex) const;

    // Whether every list on the path still lies where it lay and is as long
    // as it was, so that the element the path leads to is still in place.
    bool Holds(const ConnectionScript& script) const;

private:
    struct Step {
        const void* pList;
        std::size_t uSize;
        std::size_t uIndex;
    };
    template <class List>
    static Step StepInto(const List& list, std::size_t uIndex) {
        return Step{list.data(), list.size(), uIndex};
    }
    template <class List>
    static bool Matches(const List& list, const Step& step) {
        return list.data() == step.pList && list.size() == step.uSize;
    }

    std::vector<Step> m_steps;
    bool m_bEndsInTags = false;  // the last step is into a node's tags
};

}  // namespace scripted
