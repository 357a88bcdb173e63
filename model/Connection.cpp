#include "model/Connection.h"

#include <utility>

#include "access/AccessConnection.h"
#include "runtime/Exception.h"

namespace kelbo {

namespace {

const char16_t* const kSource = u"Connection::Connection";

using NodeEnumerator = runtime::IEnumerator<runtime::Ref<orvid::INode>>;

void DestroyInOrder(std::vector<std::unique_ptr<Node>>& rvecNodes) noexcept {
    for (std::unique_ptr<Node>& pNode : rvecNodes) pNode.reset();
    rvecNodes.clear();
}

// Disposal is the access library's last chance to fail; a close must finish
// regardless, so the failure goes no further.
void DisposeQuietly(orvid::IConnection* pConnection) noexcept {
    if (pConnection == nullptr) return;
    try {
        pConnection->Dispose();
    } catch (...) {
    }
}

// Walks the enumeration and disposes the enumerator however the walk ends;
// an exception from Dispose replaces one that ended the walk.
template <class Visit>
void WalkAndDispose(NodeEnumerator& enumerator, Visit&& visit) {
    try {
        while (enumerator.MoveNext()) visit(enumerator.Current());
    } catch (...) {
        enumerator.Dispose();
        throw;
    }
    enumerator.Dispose();
}

}  // namespace

Connection::Connection(const char* szConfiguration)
    : m_hConnection(orvid::CreateAccessConnection(TextToManagedString(szConfiguration))) {
    try {
        BuildNodes();
    } catch (...) {
        // The access library's connection exists but no one will close it:
        // take the tree down and dispose it here, as a close would.
        DestroyInOrder(m_vecNodes);
        DisposeQuietly(m_hConnection.get());
        throw;
    }
}

Connection::~Connection() {
    DestroyInOrder(m_vecNodes);
    DisposeQuietly(m_hConnection.get());
}

// A node that fails is left out and the walk goes on; a failure of the
// enumeration itself ends the walk with the nodes built so far.  Only a
// failure to log that leaves the constructor.
void Connection::BuildNodes() {
    orvid::IConnection& connection = *m_hConnection;
    try {
        runtime::Ref<orvid::NodeEnumerable> hNodes = connection.Nodes();
        runtime::Ref<NodeEnumerator> hEnumerator = hNodes->GetEnumerator();
        WalkAndDispose(*hEnumerator, [&](runtime::Ref<orvid::INode> hNode) {
            try {
                m_vecNodes.push_back(std::make_unique<Node>(this, connection, std::move(hNode)));
            } catch (...) {
                connection.LogMessage(kSource, runtime::CurrentExceptionMessage(), orvid::LogLevel::Error);
            }
        });
    } catch (...) {
        connection.LogMessage(kSource, u"Error: " + runtime::CurrentExceptionMessage(), orvid::LogLevel::Error);
    }
}

std::int64_t Connection::GetCurrentTime() const { return ManagedTimeToUnixTime(m_hConnection->CurrentTime()); }

}  // namespace kelbo
