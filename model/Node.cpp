#include "model/Node.h"

#include <new>
#include <utility>

#include "model/Connection.h"
#include "model/SubtreeBuilder.h"
#include "model/TreeLog.h"
#include "runtime/Exception.h"

namespace kelbo {

namespace {

// Destroys owned objects first to last, so releases follow the tree's order
// whatever order the container would use.
template <class T>
void DestroyInOrder(std::vector<std::unique_ptr<T>>& rvec) noexcept {
    for (std::unique_ptr<T>& p : rvec) p.reset();
    rvec.clear();
    rvec.shrink_to_fit();
}

// A node whose children are being destroyed, and the next one to go.
struct DestroyFrame {
    Node* pNode;
    std::size_t next;
};

}  // namespace

// The name is read outside the guards: a node whose name fails is not built
// at all, and its caller logs that.  Once named, the node keeps whatever it
// could build; only a failure of its own logging leaves the constructor.
Node::Node(Connection* pConnection, orvid::ILogger& logger, runtime::Ref<orvid::INode> hNode)
    : Node(pConnection, std::move(hNode)) {
    SubtreeBuilder(logger).Build(*this);
}

Node::Node(Connection* pConnection, runtime::Ref<orvid::INode> hNode)
    : m_pConnection(pConnection),
      m_hNode(std::move(hNode)),
      m_strName(ManagedStringToBasicString(m_hNode->GetName())) {}

Node::~Node() {
    DestroyChildren();
    DestroyTags();
}

// First to last, like the children.  A tag in the block is only destroyed;
// one of its own (the block could not be had) also gives its memory back.
void Node::DestroyTags() noexcept {
    for (std::unique_ptr<Tag, DestroyInPlace>& p : m_vecTags) {
        Tag* pTag = p.release();
        pTag->~Tag();
        if (!m_pTagSlots) ::operator delete(pTag);
    }
    m_vecTags.clear();
    m_vecTags.shrink_to_fit();
    m_pTagSlots = nullptr;
    m_pOwnTagSlots.reset();
}

// Post-order with frames on the heap: a child that has children of its own
// is entered first, so every destructor that runs here meets a node whose
// children are gone already and returns without going deeper.  Should the
// frames themselves find no memory, the children are destroyed by plain
// recursion instead, which is what a shallow tree needs anyway.
void Node::DestroyChildren() noexcept {
    if (m_vecNodes.empty()) return;
    std::vector<DestroyFrame> frames;
    try {
        frames.reserve(16);
    } catch (...) {
        DestroyInOrder(m_vecNodes);
        return;
    }
    frames.push_back(DestroyFrame{this, 0});
    while (!frames.empty()) {
        DestroyFrame& rTop = frames.back();
        std::vector<std::unique_ptr<Node>>& rvecChildren = rTop.pNode->m_vecNodes;
        if (rTop.next == rvecChildren.size()) {
            DestroyInOrder(rvecChildren);
            frames.pop_back();
            if (!frames.empty()) frames.back().pNode->m_vecNodes[frames.back().next++].reset();
            continue;
        }
        Node* pChild = rvecChildren[rTop.next].get();
        if (pChild->m_vecNodes.empty()) {
            rvecChildren[rTop.next++].reset();
            continue;
        }
        try {
            frames.push_back(DestroyFrame{pChild, 0});
        } catch (...) {
            rvecChildren[rTop.next++].reset();
        }
    }
}

void Node::BuildTags(orvid::ILogger& logger) {
    const std::int32_t numTags = m_hNode->GetNumTags();
    tree::Reserve(m_vecTags, numTags);
    // Without room for the block every tag asks for its own memory inside its
    // guard, as it would without the block, so that a shortage costs the
    // tags it strikes and is logged for each of them.
    if (numTags > 0) {
        const std::size_t uSlots = static_cast<std::size_t>(numTags);
        m_pTagSlots = static_cast<TagSlot*>(m_pConnection->GetTagArena().Take(uSlots * sizeof(TagSlot)));
        if (!m_pTagSlots) {
            m_pOwnTagSlots.reset(new (std::nothrow) TagSlot[uSlots]);
            m_pTagSlots = m_pOwnTagSlots.get();
        }
    }
    for (std::int32_t j = 0; j < numTags; ++j) {
        try {
            runtime::Ref<orvid::ITag> hTag = m_hNode->GetTag(j);
            // The next free slot is the one after the tags built so far: a
            // tag that fails leaves its slot to the next one.
            void* pSlot =
                m_pTagSlots ? static_cast<void*>(&m_pTagSlots[m_vecTags.size()]) : ::operator new(sizeof(Tag));
            Tag* pTag = nullptr;
            try {
                pTag = new (pSlot) Tag(this, std::move(hTag));
            } catch (...) {
                if (!m_pTagSlots) ::operator delete(pSlot);
                throw;
            }
            // Never throws: the array has room for every tag counted.
            m_vecTags.emplace_back(pTag);
        } catch (...) {
            logger.LogMessage(tree::kNodeSource, tree::IndexedMessage(u"TagIndex", j), orvid::LogLevel::Error);
        }
    }
}

}  // namespace kelbo
