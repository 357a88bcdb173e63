// The access library's connection over one historian file: the tree of nodes
// and tags, the four reads, the clock and the log.
//
// Reads fill the arrays they are given in place and leave a slot empty where
// there is no value.  Tags must be ones that this connection handed out.  The
// batch reads name no node: the batch is selected among all batches of the
// name in the file.
//
// Every read, query and log call may run on several threads at once: each
// read borrows one of the store's SQLite connections for its own transaction.
// Dispose must not overlap any other call on the connection, its nodes and
// tags.
#pragma once

#include <memory>
#include <vector>

#include "access/IConnection.h"
#include "adapter/sqlite/SqliteStore.h"
#include "adapter/core/LogWriter.h"
#include "adapter/core/MemoryCap.h"
#include "adapter/core/NodeSequence.h"

namespace historian::sqlite {

class SqliteTag;

class SqliteConnection final : public orvid::IConnection {
public:
    // Parses the configuration, opens the file, checks its schema, opens the
    // log and reads the tree.  Whatever fails raises a runtime exception that
    // says what is wrong, and nothing stays open; the reason is also written
    // to the log that the configuration names, when it names one that opens,
    // since the caller may have no other place to show it.
    static runtime::Ref<SqliteConnection> Open(const runtime::String& configuration);

    SqliteConnection(std::shared_ptr<SqliteStore> hStore, std::unique_ptr<LogWriter> hLog,
                        std::shared_ptr<const NodeList> hNodes, MemoryCap cap = MemoryCap());
    ~SqliteConnection() override;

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
    // Closes the file and the log; every later call raises
    // ObjectDisposedException.  A second Dispose does nothing.
    void Dispose() override;

    // The open file in one read transaction, for tools that describe it;
    // raises once disposed.
    SqliteStore::Snapshot ReadSnapshot() { return m_hStore->Read(); }

private:
    std::vector<const SqliteTag*> ResolveTags(const runtime::Ref<orvid::ITagArray>& tags) const;

    std::shared_ptr<SqliteStore> m_hStore;
    // Shared with the store, through which the nodes and tags log the
    // failures they raise.
    std::shared_ptr<LogWriter> m_hLog;
    std::shared_ptr<const NodeList> m_hNodes;
    MemoryCap m_cap;
};

}  // namespace historian::sqlite
