/*
 * Walks a shared, read-only node list, with a position of its own in each enumerator. Sequence and
 * enumerator share ownership of the store and the list, so an enumerator may outlive its sequence.
 * GetEnumerator and MoveNext first ask the store whether it is closed; Current checks only the
 * position.
 */
#include "adapter/core/NodeSequence.h"

#include "runtime/Exception.h"

namespace historian {

NodeSequence::NodeSequence(std::shared_ptr<const TreeStore> hStore, std::shared_ptr<const NodeList> hNodes) noexcept
    : m_hStore(std::move(hStore)), m_hNodes(std::move(hNodes)) {}

runtime::Ref<runtime::IEnumerator<runtime::Ref<orvid::INode>>> NodeSequence::GetEnumerator() {
    m_hStore->ThrowIfClosed();
    return runtime::New<NodeEnumerator>(m_hStore, m_hNodes);
}

NodeEnumerator::NodeEnumerator(std::shared_ptr<const TreeStore> hStore, std::shared_ptr<const NodeList> hNodes) noexcept
    : m_hStore(std::move(hStore)), m_hNodes(std::move(hNodes)) {}

bool NodeEnumerator::MoveNext() {
    m_hStore->ThrowIfClosed();
    if (m_disposed) {
        throw runtime::ObjectDisposedException(runtime::String(u"The node enumerator has been disposed."));
    }
    // The position stops at size + 1: over two nodes, successive calls leave 1, 2, 3, 3.
    if (m_position > m_hNodes->size()) return false;
    ++m_position;
    return m_position <= m_hNodes->size();
}

runtime::Ref<orvid::INode> NodeEnumerator::Current() {
    if (m_position == 0 || m_position > m_hNodes->size()) {
        throw runtime::InvalidOperationException(
            runtime::String(u"Enumeration has either not started or has already finished."));
    }
    return (*m_hNodes)[m_position - 1];
}

void NodeEnumerator::Dispose() { m_disposed = true; }

}  // namespace historian
