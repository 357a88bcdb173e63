#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Platform.h"

extern char** environ;

namespace platform {

namespace {

// The program is started by a short-lived intermediate child, so that it is
// never a child of the host: nobody has to wait for it, no zombie is left,
// and the host's own children and their exit statuses stay untouched.  A pipe
// that closes on exec carries the start's outcome back: end of file means the
// program runs, an errno value means the start failed.

bool OpenPipe(int fds[2]) {
#if defined(__linux__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
    return pipe2(fds, O_CLOEXEC) == 0;
#else
    if (pipe(fds) != 0) return false;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return true;
#endif
}

void CloseIfOpen(int& rFd) {
    if (rFd >= 0) close(rFd);
    rFd = -1;
}

// The text for the program's standard input, and the pipe it goes through.
// What fits is written before the fork, so that the host never waits for the
// program to read; only a text larger than the pipe's buffer leaves a rest,
// which a child of the intermediate writes.
struct Input {
    int read = -1;
    int write = -1;
    const char* rest = nullptr;
    std::size_t restLength = 0;
};

// Only async-signal-safe calls from here on: the children of a threaded host.
bool WriteAll(int fd, const char* p, std::size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, p, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

[[noreturn]] void ReportFailureAndExit(int fd, int code) {
    WriteAll(fd, reinterpret_cast<const char*>(&code), sizeof code);
    _exit(127);
}

// Every descriptor of the host beyond the standard three closes when the
// program starts: the program is handed its input, not the host's files and
// sockets.  `highest` bounds the search where the kernel cannot do it.
void CloseOthersOnExec(int highest) {
#if defined(SYS_close_range)
    constexpr unsigned kCloseRangeCloexec = 4;  // CLOSE_RANGE_CLOEXEC, Linux 5.11
    if (syscall(SYS_close_range, 3u, ~0u, kCloseRangeCloexec) == 0) return;
#endif
    for (int fd = 3; fd <= highest; ++fd) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

[[noreturn]] void RunProgram(int reportFd, const Input& input, int highestFd, char* const argv[], char* const envp[]) {
    // The program starts with no signal blocked, whatever the host's thread
    // had blocked.
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    if (input.read >= 0) {
        // dup2 of a descriptor onto itself keeps its close-on-exec flag.
        if (input.read == STDIN_FILENO) {
            fcntl(STDIN_FILENO, F_SETFD, 0);
        } else if (dup2(input.read, STDIN_FILENO) < 0) {
            ReportFailureAndExit(reportFd, errno);
        }
    }
    CloseOthersOnExec(highestFd);
    execve(argv[0], argv, envp);
    ReportFailureAndExit(reportFd, errno);
}

// Writes the rest of the input and ends; the program's end, or its closing
// of its input, ends it too.  It lets go of the start's report at once, which
// the host reads to its end.
[[noreturn]] void RunFeeder(int reportFd, const Input& input) {
    close(reportFd);
    close(input.read);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    const int flags = fcntl(input.write, F_GETFL);
    if (flags >= 0) fcntl(input.write, F_SETFL, flags & ~O_NONBLOCK);
    WriteAll(input.write, input.rest, input.restLength);
    _exit(0);
}

[[noreturn]] void RunIntermediate(int reportFd, const Input& input, int highestFd, char* const argv[],
                                  char* const envp[]) {
    // The feeder comes first: should it not start, neither does the program.
    if (input.restLength > 0) {
        const pid_t feeder = fork();
        if (feeder < 0) ReportFailureAndExit(reportFd, errno);
        if (feeder == 0) RunFeeder(reportFd, input);
    }
    const pid_t program = fork();
    if (program < 0) ReportFailureAndExit(reportFd, errno);
    if (program == 0) RunProgram(reportFd, input, highestFd, argv, envp);
    _exit(0);
}

void WaitForIntermediate(pid_t intermediate) {
    // ECHILD: the host reaps its children itself or ignores SIGCHLD; the
    // outcome comes from the pipe either way.
    int status = 0;
    while (waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }
}

// 0 when the program runs, else the errno of the failed start.
int ReadStartOutcome(int fd) {
    int code = 0;
    char* p = reinterpret_cast<char*>(&code);
    std::size_t got = 0;
    while (got < sizeof code) {
        const ssize_t n = read(fd, p + got, sizeof code - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got == 0) return 0;
    return got == sizeof code && code != 0 ? code : EIO;
}

// Opens the input's pipe and writes what fits without waiting; a write end
// with nothing left to write is closed at once.  0, or the errno.
int PrepareInput(const std::string& text, Input& rInput) {
    int fds[2];
    if (!OpenPipe(fds)) return errno;
    rInput.read = fds[0];
    rInput.write = fds[1];
    const int flags = fcntl(rInput.write, F_GETFL);
    if (flags < 0 || fcntl(rInput.write, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(rInput.write, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0) return errno;
        written += static_cast<std::size_t>(n);
    }
    rInput.rest = text.data() + written;
    rInput.restLength = text.size() - written;
    if (rInput.restLength == 0) CloseIfOpen(rInput.write);
    return 0;
}

}  // namespace

bool StartProcess(const std::string& programPath, const std::string& argument, const std::string* pStandardInput,
                  std::string* pError) {
    // Only a path with a directory part is taken, so that the program is never
    // looked up anywhere else.
    if (programPath.find('/') == std::string::npos) {
        if (pError) *pError = "not a full path: " + programPath;
        return false;
    }
    // The argument goes to the program as one element of its argument vector;
    // no shell ever sees it.  Everything the children use is made here,
    // before the fork.
    std::string program = programPath;
    std::string arg = argument;
    char* argv[] = {program.data(), arg.data(), nullptr};
    char** envp = environ;
    const long openMax = sysconf(_SC_OPEN_MAX);
    const int highestFd = static_cast<int>(std::clamp(openMax, 1024L, 65536L));
    Input input;
    int fds[2] = {-1, -1};
    int code = pStandardInput != nullptr ? PrepareInput(*pStandardInput, input) : 0;
    if (code == 0 && !OpenPipe(fds)) code = errno;
    const pid_t intermediate = code == 0 ? fork() : -1;
    if (intermediate == 0) {
        close(fds[0]);
        RunIntermediate(fds[1], input, highestFd, argv, envp);
    }
    if (code == 0 && intermediate < 0) code = errno;
    // Nothing of the input stays open in the host.
    CloseIfOpen(input.read);
    CloseIfOpen(input.write);
    CloseIfOpen(fds[1]);
    if (intermediate > 0) {
        WaitForIntermediate(intermediate);
        code = ReadStartOutcome(fds[0]);
    }
    CloseIfOpen(fds[0]);
    if (code != 0) {
        if (pError) *pError = std::strerror(code);
        return false;
    }
    return true;
}

}  // namespace platform
