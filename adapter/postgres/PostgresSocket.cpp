#include "adapter/postgres/PostgresSocket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <atomic>
#include <chrono>

namespace historian::postgres {

namespace {

using Clock = std::chrono::steady_clock;

#ifdef _WIN32
// One wait; -1 for a failure of the call itself, which the caller treats as
// ready so that libpq reports the socket's state.
int PollOnce(SocketHandle socket, short events, int milliseconds) noexcept {
    WSAPOLLFD entry{};
    entry.fd = static_cast<SOCKET>(socket);
    entry.events = events;
    return WSAPoll(&entry, 1, milliseconds);
}
constexpr short kReadable = POLLRDNORM;
constexpr short kWritable = POLLWRNORM;
bool Interrupted() noexcept { return false; }
#else
int PollOnce(SocketHandle socket, short events, int milliseconds) noexcept {
    pollfd entry{};
    entry.fd = socket;
    entry.events = events;
    return poll(&entry, 1, milliseconds);
}
constexpr short kReadable = POLLIN;
constexpr short kWritable = POLLOUT;
bool Interrupted() noexcept { return errno == EINTR; }
#endif

}  // namespace

SocketWait WaitForSocket(SocketHandle socket, bool orWritable, int milliseconds) noexcept {
    const short events = static_cast<short>(kReadable | (orWritable ? kWritable : 0));
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
    for (;;) {
        int left = milliseconds;
        if (milliseconds >= 0) {
            const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            left = remaining > 0 ? static_cast<int>(remaining) : 0;
        }
        const int result = PollOnce(socket, events, left);
        if (result > 0) return SocketWait::Ready;
        if (result == 0) return SocketWait::TimedOut;
        if (!Interrupted()) return SocketWait::Ready;
    }
}

bool SocketReadable(SocketHandle socket) noexcept {
    if (socket < 0) return true;
    return PollOnce(socket, kReadable, 0) != 0;
}

void ShutDownSocket(SocketHandle socket) noexcept {
    if (socket < 0) return;
#ifdef _WIN32
    shutdown(static_cast<SOCKET>(socket), SD_BOTH);
#else
    shutdown(socket, SHUT_RDWR);
#endif
}

void ForgetInheritedSocket(SocketHandle socket) noexcept {
#ifndef _WIN32
    if (socket < 0) return;
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing < 0) return;
    // dup2 closes the inherited descriptor and puts the null device in its
    // place in one step, so no other thread can be given that number between.
    dup2(nothing, socket);
    close(nothing);
#else
    (void)socket;
#endif
}

#ifndef _WIN32
namespace {

// getpid() is a system call in every read otherwise (glibc caches nothing):
// the id is taken once and again in every child that fork() makes, before
// the child runs any code of its own.  glibc drops the handler when the
// library is unloaded.
std::atomic<long> g_process{0};

void TakeProcessId() noexcept { g_process.store(static_cast<long>(getpid()), std::memory_order_relaxed); }

long FirstProcessId() noexcept {
    static const bool registered = [] {
        TakeProcessId();
        return pthread_atfork(nullptr, nullptr, &TakeProcessId) == 0;
    }();
    // Without the handler a child could not be told apart: ask each time.
    return registered ? g_process.load(std::memory_order_relaxed) : static_cast<long>(getpid());
}

}  // namespace
#endif

long CurrentProcessId() noexcept {
#ifdef _WIN32
    // Read from the thread's own block, without a call into the kernel.
    return static_cast<long>(GetCurrentProcessId());
#else
    return FirstProcessId();
#endif
}

}  // namespace historian::postgres
