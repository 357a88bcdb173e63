// A connection: the access library's connection and the mirror of its node
// and tag tree, built whole at the open.  The tree never changes afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "access/IConnection.h"
#include "runtime/Ref.h"
#include "model/Node.h"
#include "model/TagArena.h"

namespace kelbo {

class Matrix;
class Vector;
// The tags of one read, borrowed from the tree, in the host's order.
using TagList = std::vector<const Tag*>;

class Connection {
public:
    // Makes the access library's connection from the configuration text and
    // builds the tree.  Fails only when the access library's connection cannot
    // be made (or logging fails in the outermost guard).
    explicit Connection(const char* szConfiguration);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    // Destroys the tree, then disposes the access library's connection.
    ~Connection();

    // The server's current time in Unix seconds, -1 for no time.
    std::int64_t GetCurrentTime() const;
    std::uint64_t GetNumNodes() const noexcept { return m_vecNodes.size(); }
    Node* GetNode(std::uint64_t uNodeIndex) const noexcept { return m_vecNodes[uNodeIndex].get(); }

    // A new value array of `count` empty slots.
    static runtime::Ref<runtime::ObjectArray> CreateKelboObjectArray(std::int32_t count);

    // The four reads, defined in reads/ (CurrentRead.cpp, HistoricalRead.cpp,
    // BatchRead.cpp, DiscreteRead.cpp), which alone sees the value exchange.
    std::unique_ptr<Vector> ReadCurrentData(const TagList& rvecTags) const;
    std::unique_ptr<Matrix> ReadHistoricalDataEx(const TagList& rvecTags, std::int64_t timeStart,
                                                 std::int64_t timeInterval, std::uint64_t uNumObservations) const;
    std::unique_ptr<Vector> ReadBatchData(const TagList& rvecTags, const char* szBatch, std::int64_t timeHint) const;
    std::unique_ptr<Matrix> ReadDiscreteData(const TagList& rvecTags, const char* szBatch,
                                             std::int64_t timeHint) const;

    // Where the tree's nodes put their tags.
    TagArena& GetTagArena() noexcept { return m_tagArena; }

private:
    void BuildNodes();

    runtime::Ref<orvid::IConnection> m_hConnection;
    std::vector<std::unique_ptr<Node>> m_vecNodes;
    // The memory of the tree's tags, given back to the system once the tree
    // is gone: the destructor destroys every node before the members go.
    TagArena m_tagArena;
};

}  // namespace kelbo
