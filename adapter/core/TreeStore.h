// What the nodes and tags of a connection ask of its backend: whether the
// connection is still open, the log their failures go to, and the queries
// that go to the data at every call.  Every backend's store answers them
// (Store.h); the tree sees nothing else of a backend.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "access/BatchInfo.h"
#include "runtime/DateTime.h"
#include "runtime/Exception.h"
#include "runtime/Ref.h"
#include "runtime/String.h"
#include "adapter/core/LogWriter.h"
#include "adapter/core/SelectedBatch.h"
#include "adapter/core/TagInfo.h"

namespace historian {

// How a backend names the calls of its connection, nodes and tags when it
// logs their failures ("SqliteConnection::ReadCurrentData"), so that the log
// says which backend refused.
struct CallNames {
    const char16_t* open;
    const char16_t* readCurrent;
    const char16_t* readHistorical;
    const char16_t* readBatch;
    const char16_t* readDiscrete;
    const char16_t* getNode;
    const char16_t* getTag;
    const char16_t* activeBatches;
    const char16_t* batchInfo;
    const char16_t* updateTime;
};

// The names of a backend whose classes are <Prefix>Connection, <Prefix>Node
// and <Prefix>Tag in the log.
#define HISTORIAN_CALL_NAMES(Prefix)                                                                                 \
    ::historian::CallNames {                                                                                         \
        u"" #Prefix "Connection::Open", u"" #Prefix "Connection::ReadCurrentData",                                   \
            u"" #Prefix "Connection::ReadHistoricalData", u"" #Prefix "Connection::ReadBatchData",                   \
            u"" #Prefix "Connection::ReadDiscreteData", u"" #Prefix "Node::GetNode", u"" #Prefix "Node::GetTag",     \
            u"" #Prefix "Node::GetActiveBatches", u"" #Prefix "Node::GetBatchInfo", u"" #Prefix "Tag::GetUpdateTime" \
    }

class TreeStore {
public:
    // `backend` names the backend in messages ("SQLite", "PostgreSQL").
    TreeStore(const char* backend, const CallNames& calls) noexcept : m_backend(backend), m_calls(calls) {}
    TreeStore(const TreeStore&) = delete;
    TreeStore& operator=(const TreeStore&) = delete;
    virtual ~TreeStore() = default;

    // ObjectDisposedException once the connection is disposed.
    virtual void ThrowIfClosed() const = 0;
    // The connection's log; null once it is disposed.
    virtual std::shared_ptr<LogWriter> FailureLog() const noexcept = 0;

    // Each asks the data at every call and logs its own failure.
    // The time of the tag's newest sample, or the minimum date-time.
    virtual runtime::DateTime UpdateTime(const TagInfo& tag) = 0;
    // The node's batches that overlap [start, end] (both included), by
    // begin; null when there is none.
    virtual runtime::Ref<orvid::BatchInfoList> ActiveBatches(std::int64_t nodeId, runtime::DateTime start,
                                                             runtime::DateTime end) = 0;
    // The batch of the node that the name and hint select; ArgumentException
    // naming the batch and `nodePath` when the node has none of that name.
    virtual SelectedBatch BatchOfNode(const runtime::String& name, runtime::DateTime hint, std::int64_t nodeId,
                                      const std::string& nodePath) = 0;

    const char* Backend() const noexcept { return m_backend; }
    const CallNames& Calls() const noexcept { return m_calls; }

protected:
    // What a disposed connection, and every object it handed out, raises.
    [[noreturn]] static void ThrowDisposed() {
        throw runtime::ObjectDisposedException(
            runtime::String(u"Cannot access a disposed object. Object name: 'OrvidAccess.Adapter.Connection'."));
    }

private:
    const char* m_backend;
    CallNames m_calls;
};

}  // namespace historian
