// The sessions of one connection, each lent to one read at a time, so that
// reads from several threads run side by side: a read takes an idle session,
// or opens one while fewer than the most are open, or waits for one to come
// back.  The pool's lock guards only the lending; a session is opened and
// closed outside it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace historian {

// What becomes of a session given back.
enum class SessionReturn {
    Keep,     // idle for the next read (closed instead once the pool is)
    Drop,     // closed: it cannot serve another read
    LoseAll,  // closed with every idle one, and no session is lent again
};

template <class Session>
class SessionPool {
public:
    // Why a read was refused a session.
    enum class Refusal { None, Closed, Lost };
    using Return = SessionReturn;

    // At most `most` sessions (at least the first one) are open at once.
    SessionPool(std::size_t most, std::unique_ptr<Session> hFirst) : m_most(most > 0 ? most : 1) {
        m_idle.push_back(std::move(hFirst));
        m_open = 1;
        m_opened = 1;
    }
    SessionPool(const SessionPool&) = delete;
    SessionPool& operator=(const SessionPool&) = delete;

    // A session for one read, or null with the reason when the pool is closed
    // or lost.  `open()` makes a new session; what it throws leaves, and its
    // place is free again.
    template <class Open>
    std::unique_ptr<Session> Lend(Open&& open, Refusal& rRefusal) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_givenBack.wait(lock, [this] { return m_closed || m_lost || !m_idle.empty() || m_open < m_most; });
        rRefusal = m_closed ? Refusal::Closed : m_lost ? Refusal::Lost : Refusal::None;
        if (rRefusal != Refusal::None) return nullptr;
        return Take(lock, std::forward<Open>(open));
    }

    // An idle session, or a new one while fewer than the most are open; null
    // without waiting when neither is at hand or the pool is closed or lost.
    // For the helpers of a read split over sessions, which must never wait
    // for a session that another read holds while their own read holds one.
    template <class Open>
    std::unique_ptr<Session> TryLend(Open&& open) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_closed || m_lost) return nullptr;
        if (m_idle.empty() && m_open >= m_most) return nullptr;
        return Take(lock, std::forward<Open>(open));
    }

    void GiveBack(std::unique_ptr<Session> hSession, Return how) noexcept {
        std::vector<std::unique_ptr<Session>> closing;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (how == Return::Keep && !m_closed) {
                m_idle.push_back(std::move(hSession));
                m_givenBack.notify_one();
                return;
            }
            --m_open;
            if (how == Return::LoseAll) {
                m_lost = true;
                m_open -= m_idle.size();
                closing = std::move(m_idle);
                m_idle.clear();
            }
            m_givenBack.notify_all();
        }
        // Closed outside the lock; a server's goodbye may take a while.
        hSession.reset();
    }

    // Closes the idle sessions; those still lent are closed as they come back,
    // and no session is lent again.
    void Close() noexcept {
        std::vector<std::unique_ptr<Session>> closing;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_open -= m_idle.size();
        closing = std::move(m_idle);
        m_idle.clear();
        m_givenBack.notify_all();
    }

    bool IsClosed() const noexcept { return m_closed; }
    std::size_t Most() const noexcept { return m_most; }
    // How many sessions were opened in all, the first one included.
    std::size_t Opened() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_opened;
    }

private:
    // With `lock` held and an idle session or room for one: the idle one, or
    // a new one that `open()` makes outside the lock; what it throws leaves,
    // and its place is free again.
    template <class Open>
    std::unique_ptr<Session> Take(std::unique_lock<std::mutex>& lock, Open&& open) {
        if (!m_idle.empty()) {
            std::unique_ptr<Session> hSession = std::move(m_idle.back());
            m_idle.pop_back();
            return hSession;
        }
        ++m_open;
        ++m_opened;
        lock.unlock();
        try {
            return open();
        } catch (...) {
            lock.lock();
            --m_open;
            m_givenBack.notify_one();
            throw;
        }
    }

    const std::size_t m_most;
    std::atomic<bool> m_closed{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_givenBack;
    std::vector<std::unique_ptr<Session>> m_idle;  // guarded by m_mutex
    std::size_t m_open = 0;                        // sessions idle or lent; guarded by m_mutex
    std::size_t m_opened = 0;                      // guarded by m_mutex
    bool m_lost = false;                           // guarded by m_mutex
};

}  // namespace historian
