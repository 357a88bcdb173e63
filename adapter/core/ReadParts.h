// One read of many tags split into contiguous parts that several of the
// connection's sessions read side by side, all in the snapshot of the read's
// first session (ParallelReads=).  Each part writes only the slots of its own
// tags, so the result is the serial read's, cell for cell, whichever session
// reads which part.
//
// The backend's traits class gives what the first session shares:
//
//   struct SharedSnapshot {
//       // Made on the first session inside its snapshot; CanShare() says
//       // whether other sessions can read that same snapshot.
//       SharedSnapshot(Session& rFirst, const Place&);
//       bool CanShare() const noexcept;
//       // The first session has read its last part: a helper still waiting
//       // to join gives up.
//       void Finish() noexcept;
//       // Begins a helper session's snapshot in the shared one; Joined()
//       // is false when it could not, and the helper then reads nothing.
//       // The destructor ends the helper's snapshot.
//       struct Member { Member(Session&, const SharedSnapshot&, const Place&); bool Joined() const noexcept; };
//       // Opens a session for a helper when none is idle, failing rather
//       // than waiting for what the first session's snapshot holds up.
//       static std::unique_ptr<Session> OpenHelper(const Place&);
//   };
//
// Helpers are lent without waiting (SessionPool::TryLend): a read that holds
// its first session never waits for a session that another read holds, so
// reads from many threads cannot deadlock on the pool.  A helper that finds
// no session, cannot join the snapshot or cannot start its thread simply
// reads nothing, and the others, the first session always among them, read
// its parts.  Every helper's thread is joined before Run returns.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace historian {

template <class Backend>
class ReadParts {
public:
    using Session = typename Backend::Session;
    using Place = typename Backend::Place;
    using Shared = typename Backend::SharedSnapshot;
    // A helper session, or null when none is at hand without waiting.
    using Lend = std::function<std::unique_ptr<Session>()>;
    using GiveBack = std::function<void(std::unique_ptr<Session>)>;

    // Each session reads at least this many cells, so that a small read is
    // not slowed by the threads and snapshots it would start.
    static constexpr std::uint64_t kCellsPerSession = 16384;
    // Parts per session: a helper that starts late, or not at all, leaves
    // small parts that the others take over.
    static constexpr std::size_t kPartsPerSession = 4;

    // `mostSessions` is ParallelReads: 0 and 1 read on the first session
    // alone.
    ReadParts(Session& rFirst, const Place& place, std::size_t mostSessions, Lend lend, GiveBack giveBack)
        : m_rFirst(rFirst),
          m_place(place),
          m_most(mostSessions),
          m_lend(std::move(lend)),
          m_giveBack(std::move(giveBack)) {}
    ReadParts(const ReadParts&) = delete;
    ReadParts& operator=(const ReadParts&) = delete;

    // Decides how many sessions read the tags [0, count), about `cells`
    // cells in all, and shares the first session's snapshot when more than
    // one do.  Made before the read's first statement, so that a backend
    // that must begin the snapshot again to share it (or after failing to)
    // loses nothing the read has seen.
    void Plan(std::size_t count, std::uint64_t cells) {
        m_count = count;
        m_sessions = SessionsFor(count, cells);
        m_hShared.reset();
        if (m_sessions > 1) m_hShared = std::make_unique<Shared>(m_rFirst, m_place);
        if (m_hShared && !m_hShared->CanShare()) m_sessions = 1;
    }

    // Reads the planned tags as read(session, begin, end) calls over
    // contiguous ranges; returns once every range is read.  The failure of
    // a range goes on, that of the first failed range in tag order when
    // several fail.
    template <class ReadRange>
    void Run(ReadRange&& read) {
        const std::size_t count = m_count;
        const std::size_t sessions = m_sessions;
        m_used = 1;
        if (sessions <= 1) return read(m_rFirst, std::size_t{0}, count);
        Shared& shared = *m_hShared;

        const std::size_t numParts = std::min(count, sessions * kPartsPerSession);
        auto partBegin = [&](std::size_t part) { return count / numParts * part + std::min(part, count % numParts); };
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};
        std::atomic<std::size_t> used{1};
        std::vector<std::exception_ptr> failures(numParts);  // each written by the thread that read the part
        auto readParts = [&](Session& rSession) {
            while (!failed.load(std::memory_order_relaxed)) {
                const std::size_t part = next.fetch_add(1);
                if (part >= numParts) return;
                try {
                    read(rSession, partBegin(part), partBegin(part + 1));
                } catch (...) {
                    failures[part] = std::current_exception();
                    failed.store(true, std::memory_order_relaxed);
                }
            }
        };
        auto help = [&]() noexcept {
            std::unique_ptr<Session> hSession;
            try {
                hSession = m_lend();
            } catch (...) {
                return;  // no session could be opened: the others read its parts
            }
            if (!hSession) return;
            try {
                const typename Shared::Member member(*hSession, shared, m_place);
                if (member.Joined()) {
                    used.fetch_add(1);
                    readParts(*hSession);
                }
            } catch (...) {
                // The helper could not begin its snapshot; it read no part.
            }
            m_giveBack(std::move(hSession));
        };

        std::vector<std::thread> helpers;
        helpers.reserve(sessions - 1);
        for (std::size_t i = 1; i < sessions; ++i) {
            try {
                helpers.emplace_back(help);
            } catch (...) {
                break;  // no more threads: fewer helpers
            }
        }
        readParts(m_rFirst);
        shared.Finish();
        for (std::thread& rHelper : helpers) rHelper.join();
        m_used = used.load();
        for (const std::exception_ptr& failure : failures) {
            if (failure) std::rethrow_exception(failure);
        }
    }

    // Plan and Run at once, for a read whose first statement is its split.
    template <class ReadRange>
    void Run(std::size_t count, std::uint64_t cells, ReadRange&& read) {
        Plan(count, cells);
        Run(read);
    }

    // How many sessions read parts in the last Run: 1 when it read serially.
    std::size_t SessionsUsed() const noexcept { return m_used; }

private:
    std::size_t SessionsFor(std::size_t count, std::uint64_t cells) const noexcept {
        const std::uint64_t byCells = cells / kCellsPerSession;
        return static_cast<std::size_t>(
            std::min<std::uint64_t>({static_cast<std::uint64_t>(m_most), static_cast<std::uint64_t>(count), byCells}));
    }

    Session& m_rFirst;
    const Place& m_place;
    const std::size_t m_most;
    Lend m_lend;
    GiveBack m_giveBack;
    std::unique_ptr<Shared> m_hShared;
    std::size_t m_count = 0;
    std::size_t m_sessions = 1;
    std::size_t m_used = 1;
};

}  // namespace historian
