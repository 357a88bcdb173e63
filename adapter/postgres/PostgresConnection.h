// The access library's connection over a historian in a PostgreSQL server:
// the tree, the four reads, the clock and the log, with the semantics of the
// file backend (SqliteConnection.h).
//
// Each read is one read-only REPEATABLE READ transaction on the one session
// of the connection, so reads from several threads take turns.  When the
// server goes away the read raises IOException and logs why; the connection
// stays unusable for reads and a new open (which may reach another host of
// the connection string) recovers.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "access/IConnection.h"
#include "adapter/core/MemoryCap.h"
#include "adapter/core/NodeSequence.h"
#include "adapter/postgres/PostgresNode.h"
#include "adapter/postgres/PostgresStore.h"

namespace historian::postgres {

class PostgresConnection final : public orvid::IConnection {
public:
    // Parses the configuration (Backend=PostgreSQL;Connection=...), connects,
    // checks the schema version, prepares the statements and reads the tree.
    // Whatever fails raises a runtime exception that says what is wrong, with
    // passwords masked, and nothing stays open; the reason is also written to
    // the log that the configuration names.
    static runtime::Ref<PostgresConnection> Open(const runtime::String& configuration);

    PostgresConnection(std::shared_ptr<PostgresStore> hStore, std::shared_ptr<const NodeList> hNodes,
                       MemoryCap cap) noexcept;

    runtime::Ref<orvid::NodeEnumerable> Nodes() override;
    runtime::DateTime CurrentTime() override;
    void ReadCurrentData(const runtime::Ref<orvid::ITagArray>& tags,
                         const runtime::Ref<runtime::ObjectArray>& values) override;
    void ReadHistoricalData(const runtime::Ref<orvid::ITagArray>& tags,
                            const runtime::Ref<orvid::ObjectArrayArray>& rows, runtime::DateTime start,
                            runtime::TimeSpan interval) override;
    void ReadBatchData(const runtime::Ref<orvid::ITagArray>& tags, const runtime::Ref<runtime::ObjectArray>& values,
                       const runtime::String& batch, runtime::DateTime hint) override;
    void ReadDiscreteData(const runtime::Ref<orvid::ITagArray>& tags,
                          const runtime::Ref<orvid::ObjectArrayArray>& data, const runtime::String& batch,
                          runtime::DateTime hint) override;
    void LogMessage(const runtime::String& source, const runtime::String& message, orvid::LogLevel level) override;
    // Ends the sessions and closes the log; every later call raises
    // ObjectDisposedException.  A second Dispose does nothing.
    void Dispose() override;

    // Which server and database the connection reached; raises once disposed.
    std::string Describe() const { return m_hStore->Describe(); }
    // How many server sessions the connection has opened for its reads.
    std::size_t SessionsOpened() const { return m_hStore->SessionsOpened(); }

private:
    std::vector<const TagInfo*> ResolveTags(const runtime::Ref<orvid::ITagArray>& tags) const;

    std::shared_ptr<PostgresStore> m_hStore;
    std::shared_ptr<const NodeList> m_hNodes;
    MemoryCap m_cap;
};

}  // namespace historian::postgres
