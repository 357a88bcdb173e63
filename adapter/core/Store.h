// The sessions and the log of one connection, shared by the connection and
// every node and tag it hands out, so that each of them refuses to work once
// the connection is disposed.  One shape for every backend that reads through
// sessions of its own (SQLite connections to a file, libpq connections to a
// server); what differs is the backend's traits class:
//
//   struct Backend {
//       using Session = ...;   // one connection to the data, used by one read at a time
//       using Snapshot = ...;  // Snapshot(Session&) begins one snapshot of the data,
//                              // Commit() ends it, the destructor rolls back what is left
//       using Place = ...;     // what opens another session like the first
//       using SharedSnapshot = ...;  // how helper sessions read the first one's
//                                    // snapshot (ReadParts.h)
//       static constexpr const char* kName;  // "SQLite", for messages
//       static const CallNames kCalls;
//       static std::unique_ptr<Session> OpenAnother(const Place&);
//       [[noreturn]] static void ThrowLost(const Place&);  // once a session lost them all
//   };
// and the reads that StoreConnection.h lists, found beside the session.
//   Session::HowToReturn() says whether the session serves another read
//   (SessionReturn).
//
// Reads may come from several threads at once: each borrows a session for
// its snapshot, so reads on different sessions run side by side, and the
// pool's lock guards only the lending.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "adapter/core/FailureLog.h"
#include "adapter/core/ReadParts.h"
#include "adapter/core/HistorianTime.h"
#include "adapter/core/SecretMask.h"
#include "adapter/core/SessionPool.h"
#include "adapter/core/TreeStore.h"

namespace historian {

// `Parts` is named here, where `Backend` is the parameter: inside the class
// TreeStore::Backend() hides it.
template <class Backend, class Parts = ReadParts<Backend>>
class Store final : public TreeStore {
public:
    using Session = typename Backend::Session;
    using Place = typename Backend::Place;

    // The pool grows by one session whenever a read finds none idle, up to
    // `mostSessions` (the configuration's Sessions, Configuration::
    // SessionLimit()); a read that finds that many lent waits for one.
    Store(Place place, std::unique_ptr<Session> hFirst, std::shared_ptr<LogWriter> hLog, std::size_t mostSessions)
        : TreeStore(Backend::kName, Backend::kCalls),
          m_place(std::move(place)),
          m_pool(mostSessions, std::move(hFirst)),
          m_hLog(std::move(hLog)) {}

    // Runs `work(session)` in one snapshot on a session lent for the call and
    // gives back what it returns.  Whatever fails it is logged as a failure
    // of `call` before the exception goes on.
    template <class Work>
    decltype(auto) Read(const char16_t* call, Work&& work) {
        return Logged(*this, call, [&]() -> decltype(auto) { return Within(work); });
    }

    // Runs `work(session, parts)` as Read does; inside it parts.Run (
    // ReadParts.h) may split the read's tags over helper sessions that read
    // the first session's snapshot, up to ParallelReads sessions in all.
    template <class Work>
    void ReadInParts(const char16_t* call, Work&& work) {
        Read(call, [&](Session& rSession) {
            Parts parts(
                rSession, m_place, m_parallelReads.load(std::memory_order_relaxed),
                [this] { return m_pool.TryLend([this] { return Backend::SharedSnapshot::OpenHelper(m_place); }); },
                [this](std::unique_ptr<Session> hSession) {
                    const SessionReturn how = hSession->HowToReturn();
                    m_pool.GiveBack(std::move(hSession), how);
                });
            work(rSession, parts);
            m_lastReadSessions.store(parts.SessionsUsed(), std::memory_order_relaxed);
        });
    }

    // The most sessions one read of many tags is split over (ParallelReads=;
    // 0 and 1: one), set once the connection is open.
    void SetParallelReads(std::size_t most) noexcept { m_parallelReads.store(most, std::memory_order_relaxed); }
    // How many sessions the latest read that could be split was split over
    // (1: it was not), for tests and tools.
    std::size_t SessionsOfLastRead() const noexcept { return m_lastReadSessions.load(std::memory_order_relaxed); }

    // The same without the log, for the open, whose failure is reported
    // once, as the open's.
    template <class Work>
    decltype(auto) Within(Work&& work) {
        const Lease lease(*this);
        typename Backend::Snapshot snapshot(*lease.hSession);
        if constexpr (std::is_void_v<std::invoke_result_t<Work&, Session&>>) {
            work(*lease.hSession);
            snapshot.Commit();
        } else {
            auto result = work(*lease.hSession);
            snapshot.Commit();
            return result;
        }
    }

    // One line is written at once, so lines from several threads never mix;
    // a password in the message is masked.
    void Log(const runtime::String& source, const runtime::String& message, orvid::LogLevel level) {
        ThrowIfClosed();
        if (const std::shared_ptr<LogWriter> hLog = FailureLog()) {
            hLog->Write(source, runtime::String::FromUtf8(MaskSecrets(message.ToUtf8())), level);
        }
    }

    void ThrowIfClosed() const override {
        if (m_pool.IsClosed()) ThrowDisposed();
    }
    std::shared_ptr<LogWriter> FailureLog() const noexcept override { return std::atomic_load(&m_hLog); }

    runtime::DateTime UpdateTime(const TagInfo& tag) override {
        return Read(Calls().updateTime, [&](Session& rSession) {
            std::int64_t time = 0;
            return ReadLatestTime(rSession, tag.id, time) ? FromUnixMilliseconds(time) : MinUtc();
        });
    }
    runtime::Ref<orvid::BatchInfoList> ActiveBatches(std::int64_t nodeId, runtime::DateTime start,
                                                     runtime::DateTime end) override {
        return Read(Calls().activeBatches,
                    [&](Session& rSession) { return ReadActiveBatches(rSession, nodeId, start, end); });
    }
    SelectedBatch BatchOfNode(const runtime::String& name, runtime::DateTime hint, std::int64_t nodeId,
                              const std::string& nodePath) override {
        return Read(Calls().batchInfo,
                    [&](Session& rSession) { return ReadSelectedBatch(rSession, name, hint, &nodeId, nodePath); });
    }

    const Place& Where() const noexcept { return m_place; }
    // How many sessions have been opened since the connection opened.
    std::size_t SessionsOpened() const { return m_pool.Opened(); }
    // The most that are open at once.
    std::size_t MostSessions() const noexcept { return m_pool.Most(); }
    // Ends the idle sessions and lets go of the log; later uses raise.
    // Sessions still lent are ended when they come back.
    void Close() noexcept {
        m_pool.Close();
        std::atomic_store(&m_hLog, std::shared_ptr<LogWriter>());
    }

private:
    using Pool = SessionPool<Session>;

    // A session lent for one call; it goes back however the call ends, after
    // its snapshot has ended.
    struct Lease {
        explicit Lease(Store& rOwner) : rStore(rOwner), hSession(rOwner.Lend()) {}
        ~Lease() {
            const SessionReturn how = hSession->HowToReturn();
            rStore.m_pool.GiveBack(std::move(hSession), how);
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        Store& rStore;
        std::unique_ptr<Session> hSession;
    };

    std::unique_ptr<Session> Lend() {
        typename Pool::Refusal refusal = Pool::Refusal::None;
        std::unique_ptr<Session> hSession = m_pool.Lend([this] { return Backend::OpenAnother(m_place); }, refusal);
        if (refusal == Pool::Refusal::Closed) ThrowDisposed();
        if (refusal == Pool::Refusal::Lost) Backend::ThrowLost(m_place);
        return hSession;
    }

    const Place m_place;
    Pool m_pool;
    std::shared_ptr<LogWriter> m_hLog;  // read and replaced atomically
    std::atomic<std::size_t> m_parallelReads{0};
    std::atomic<std::size_t> m_lastReadSessions{1};
};

}  // namespace historian
