// Builds a node's subtree depth first without using the machine stack per
// level: one frame per node under construction, kept on the heap.  The calls
// into the access library, the guards and the log lines are those of a
// constructor that builds each child whole before asking for the next; a
// tree of any depth opens on a thread with a small stack.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "access/ILogger.h"

namespace kelbo {

class Node;

class SubtreeBuilder {
public:
    explicit SubtreeBuilder(orvid::ILogger& logger) noexcept : m_logger(logger) {}
    SubtreeBuilder(const SubtreeBuilder&) = delete;
    SubtreeBuilder& operator=(const SubtreeBuilder&) = delete;

    // Builds the children and tags of `rRoot`, which is named already.
    // Throws only what leaves the root's own node guard (a failing log).
    void Build(Node& rRoot);

private:
    // A node whose constructor is running: its child count, the next child
    // to build and its own index in its parent.
    struct Frame {
        std::unique_ptr<Node> pOwned;  // null for the root, which its caller owns
        Node* pNode;
        std::int32_t numNodes;
        std::int32_t nextNode;
        std::int32_t indexInParent;
    };
    // An exception on its way to the guard that catches it.
    enum class Guard { None, PerChild, Node };

    void EnterNodeGuard();
    void Step();
    void BuildChild();
    void LeaveNode();
    void Catch(Guard guard, std::exception_ptr pException, std::int32_t index = 0) noexcept;
    void HandleCaught();

    orvid::ILogger& m_logger;
    std::vector<Frame> m_vecFrames;
    Guard m_eGuard = Guard::None;
    std::exception_ptr m_pException;
    std::int32_t m_index = 0;
};

}  // namespace kelbo
