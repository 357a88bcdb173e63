// The few things the server backend does with libpq's socket itself, the one
// place that knows the platform: waiting for it with a bound (poll, WSAPoll
// on Windows), since libpq's own waits have none, and closing it without a
// word to the server.
#pragma once

namespace historian::postgres {

// libpq's socket (PQsocket), an int on every platform; on Windows it holds a
// SOCKET.
using SocketHandle = int;

enum class SocketWait {
    Ready,     // readable (or writable, when asked), or in error: libpq says which
    TimedOut,  // nothing happened within the time given
};

// Waits until the socket can be read, or written too when `orWritable`;
// `milliseconds` < 0 waits as long as it takes.  A signal does not cut the
// wait short.
SocketWait WaitForSocket(SocketHandle socket, bool orWritable, int milliseconds) noexcept;

// Whether the socket can be read now: the server said something, or ended
// the connection, while no statement was running.
bool SocketReadable(SocketHandle socket) noexcept;

// Ends both directions of the socket, so that libpq's goodbye afterwards
// fails at once instead of waiting for a server that does not answer.
void ShutDownSocket(SocketHandle socket) noexcept;

// Makes the descriptor refer to nothing (the null device) without touching
// the connection it was: a process that inherited the socket by fork() lets
// go of it this way, and libpq's goodbye then goes nowhere, leaving the
// parent's session on the server as it was.  Nothing on Windows, which has
// no fork().
void ForgetInheritedSocket(SocketHandle socket) noexcept;

// The process's id, to tell the process that opened a session from a child
// made by fork(); a load, not a system call, as every read asks.
long CurrentProcessId() noexcept;

}  // namespace historian::postgres
