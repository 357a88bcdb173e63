#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

bool OpenStartPipe(int fds[2]) {
#if defined(__linux__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
    return pipe2(fds, O_CLOEXEC) == 0;
#else
    if (pipe(fds) != 0) return false;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return true;
#endif
}

// Only async-signal-safe calls from here on: the child of a threaded host.
[[noreturn]] void ReportFailureAndExit(int fd, int code) {
    const char* p = reinterpret_cast<const char*>(&code);
    std::size_t left = sizeof code;
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    _exit(127);
}

[[noreturn]] void RunIntermediate(int reportFd, char* const argv[], char* const envp[]) {
    const pid_t program = fork();
    if (program < 0) ReportFailureAndExit(reportFd, errno);
    if (program == 0) {
        // The program starts with no signal blocked, whatever the host's
        // thread had blocked.
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv, envp);
        ReportFailureAndExit(reportFd, errno);
    }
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

}  // namespace

bool StartProcess(const std::string& programPath, const std::string& argument, std::string* pError) {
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
    int fds[2];
    if (!OpenStartPipe(fds)) {
        if (pError) *pError = std::strerror(errno);
        return false;
    }
    const pid_t intermediate = fork();
    if (intermediate == 0) {
        close(fds[0]);
        RunIntermediate(fds[1], argv, envp);
    }
    const int forkError = intermediate < 0 ? errno : 0;
    close(fds[1]);
    int code = forkError;
    if (intermediate > 0) {
        WaitForIntermediate(intermediate);
        code = ReadStartOutcome(fds[0]);
    }
    close(fds[0]);
    if (code != 0) {
        if (pError) *pError = std::strerror(code);
        return false;
    }
    return true;
}

}  // namespace platform
