#include "model/Node.h"

#include <string>
#include <utility>

#include "runtime/Exception.h"

namespace kelbo {

namespace {

const char16_t* const kSource = u"Node::Node";

// Room for a count the access library reported.  A negative count is refused
// like a negative capacity, which fails the node's guard.
template <class T>
void Reserve(std::vector<T>& rvec, std::int32_t count) {
    if (count < 0) {
        throw runtime::ArgumentOutOfRangeException(
            runtime::String(u"Non-negative number required. Parameter name: capacity"));
    }
    rvec.reserve(static_cast<std::size_t>(count));
}

// "Error: {0}, NodeIndex: {1}" and "Error: {0}, TagIndex: {1}".
runtime::String IndexedMessage(const char16_t* szIndexName, std::int32_t index) {
    return u"Error: " + runtime::CurrentExceptionMessage() + u", " + runtime::String(szIndexName) + u": " +
           runtime::String::FromUtf8(std::to_string(index));
}

// Destroys owned objects first to last, so releases follow the tree's order
// whatever order the container would use.
template <class T>
void DestroyInOrder(std::vector<std::unique_ptr<T>>& rvec) noexcept {
    for (std::unique_ptr<T>& p : rvec) p.reset();
    rvec.clear();
    rvec.shrink_to_fit();
}

}  // namespace

// The name is read outside the guard: a node whose name fails is not built at
// all, and its caller logs that.  Once named, the node keeps whatever it could
// build; only a failure of its own logging leaves the constructor.
Node::Node(Connection* pConnection, orvid::ILogger& logger, runtime::Ref<orvid::INode> hNode)
    : m_pConnection(pConnection),
      m_hNode(std::move(hNode)),
      m_strName(ManagedStringToBasicString(m_hNode->GetName())) {
    try {
        BuildChildren(logger);
        BuildTags(logger);
    } catch (...) {
        logger.LogMessage(kSource, u"Error: " + runtime::CurrentExceptionMessage(), orvid::LogLevel::Error);
    }
}

Node::~Node() {
    DestroyInOrder(m_vecNodes);
    DestroyInOrder(m_vecTags);
}

// Each child is built whole, with its subtree, before the next is asked for.
void Node::BuildChildren(orvid::ILogger& logger) {
    const std::int32_t numNodes = m_hNode->GetNumNodes();
    Reserve(m_vecNodes, numNodes);
    for (std::int32_t i = 0; i < numNodes; ++i) {
        try {
            runtime::Ref<orvid::INode> hChild = m_hNode->GetNode(i);
            m_vecNodes.push_back(std::make_unique<Node>(m_pConnection, logger, std::move(hChild)));
        } catch (...) {
            logger.LogMessage(kSource, IndexedMessage(u"NodeIndex", i), orvid::LogLevel::Error);
        }
    }
}

void Node::BuildTags(orvid::ILogger& logger) {
    const std::int32_t numTags = m_hNode->GetNumTags();
    Reserve(m_vecTags, numTags);
    for (std::int32_t j = 0; j < numTags; ++j) {
        try {
            runtime::Ref<orvid::ITag> hTag = m_hNode->GetTag(j);
            m_vecTags.push_back(std::make_unique<Tag>(this, std::move(hTag)));
        } catch (...) {
            logger.LogMessage(kSource, IndexedMessage(u"TagIndex", j), orvid::LogLevel::Error);
        }
    }
}

}  // namespace kelbo
