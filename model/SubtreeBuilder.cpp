#include "model/SubtreeBuilder.h"

#include <utility>

#include "model/Node.h"
#include "model/TreeLog.h"

namespace kelbo {

namespace {

// Runs `log` inside a catch block that holds `pException`, so the message
// reads that exception; gives back what the log itself raised, or null.
template <class Log>
std::exception_ptr LogCaught(const std::exception_ptr& pException, Log&& log) noexcept {
    try {
        std::rethrow_exception(pException);
    } catch (...) {
        try {
            log();
        } catch (...) {
            return std::current_exception();
        }
    }
    return nullptr;
}

}  // namespace

// The frames stand for the constructors that a recursive build would have
// on the machine stack: the top frame is the node being built, and an
// exception that would leave a constructor is handed to the frame below.
void SubtreeBuilder::Build(Node& rRoot) {
    m_vecFrames.push_back(Frame{nullptr, &rRoot, 0, 0, 0});
    EnterNodeGuard();
    while (!m_vecFrames.empty()) {
        if (m_eGuard != Guard::None) {
            HandleCaught();
        } else {
            Step();
        }
    }
}

// The node guard begins with the child count and the room for the children.
void SubtreeBuilder::EnterNodeGuard() {
    Frame& rFrame = m_vecFrames.back();
    try {
        rFrame.numNodes = rFrame.pNode->m_hNode->GetNumNodes();
        tree::Reserve(rFrame.pNode->m_vecNodes, rFrame.numNodes);
    } catch (...) {
        Catch(Guard::Node, std::current_exception());
    }
}

// Builds the next child of the top frame, or, when the children are done,
// its tags, still inside its node guard.
void SubtreeBuilder::Step() {
    Frame& rFrame = m_vecFrames.back();
    if (rFrame.nextNode < rFrame.numNodes) {
        BuildChild();
        return;
    }
    try {
        rFrame.pNode->BuildTags(m_logger);
    } catch (...) {
        Catch(Guard::Node, std::current_exception());
        return;
    }
    LeaveNode();
}

// Inside the per-child guard: the lookup, the child's memory and its name.
// A named child becomes the top frame and builds its own subtree before its
// parent goes on.
void SubtreeBuilder::BuildChild() {
    Frame& rParent = m_vecFrames.back();
    const std::int32_t i = rParent.nextNode++;
    try {
        runtime::Ref<orvid::INode> hChild = rParent.pNode->m_hNode->GetNode(i);
        std::unique_ptr<Node> pChild(new Node(rParent.pNode->m_pConnection, std::move(hChild)));
        Node* pNode = pChild.get();
        m_vecFrames.push_back(Frame{std::move(pChild), pNode, 0, 0, i});
    } catch (...) {
        Catch(Guard::PerChild, std::current_exception(), i);
        return;
    }
    EnterNodeGuard();
}

// The top frame's constructor returns normally: the node joins its parent,
// whose per-child guard covers the appending.
void SubtreeBuilder::LeaveNode() {
    Frame done = std::move(m_vecFrames.back());
    m_vecFrames.pop_back();
    if (m_vecFrames.empty()) return;
    try {
        m_vecFrames.back().pNode->m_vecNodes.push_back(std::move(done.pOwned));
    } catch (...) {
        done.pOwned.reset();
        Catch(Guard::PerChild, std::current_exception(), done.indexInParent);
    }
}

void SubtreeBuilder::Catch(Guard guard, std::exception_ptr pException, std::int32_t index) noexcept {
    m_eGuard = guard;
    m_pException = std::move(pException);
    m_index = index;
}

// The guard that caught the pending exception logs it.  A failing log is a
// failure of the next guard out: the per-child guard's log fails the node
// guard of the same frame, the node guard's log fails the node's
// constructor, which discards the node and hands the exception to its
// parent's per-child guard, or out of Build for the root.
void SubtreeBuilder::HandleCaught() {
    const Guard guard = std::exchange(m_eGuard, Guard::None);
    std::exception_ptr pException = std::exchange(m_pException, nullptr);
    if (guard == Guard::PerChild) {
        const std::int32_t i = m_index;
        pException = LogCaught(pException, [&] {
            m_logger.LogMessage(tree::kNodeSource, tree::IndexedMessage(u"NodeIndex", i), orvid::LogLevel::Error);
        });
        if (pException) Catch(Guard::Node, std::move(pException));
        return;
    }
    pException = LogCaught(pException, [&] {
        m_logger.LogMessage(tree::kNodeSource, u"Error: " + runtime::CurrentExceptionMessage(),
                            orvid::LogLevel::Error);
    });
    if (!pException) {
        LeaveNode();
        return;
    }
    Frame failed = std::move(m_vecFrames.back());
    m_vecFrames.pop_back();
    if (m_vecFrames.empty()) std::rethrow_exception(pException);
    failed.pOwned.reset();
    Catch(Guard::PerChild, std::move(pException), failed.indexInParent);
}

}  // namespace kelbo
