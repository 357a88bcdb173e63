/*
 * Appends log lines to a file, or to standard error when no path is given. The constructor opens
 * the file and accepts only a regular one; Write drops messages above the maximum level, formats
 * the rest as one line with a UTC time, and throws when the line cannot be written. WriteOnce
 * wraps both steps for a single message and falls back to standard error instead of throwing.
 */
#include "adapter/core/LogWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

#include "runtime/DateTime.h"
#include "runtime/Exception.h"
#include "adapter/core/HistorianTime.h"
#include "platform/Platform.h"

namespace historian {

namespace {

std::string LevelName(orvid::LogLevel level) {
    switch (level) {
    case orvid::LogLevel::Error: return "Error";
    case orvid::LogLevel::Warning: return "Warning";
    case orvid::LogLevel::Information: return "Information";
    case orvid::LogLevel::Verbose: return "Verbose";
    }
    // A value outside the enumeration is still logged, by its number.
    return "Level" + std::to_string(static_cast<std::int32_t>(level));
}

// Replaces line breaks with blanks so that one message cannot spread over several log lines;
// "\r\n" becomes two blanks.
std::string OneLine(const runtime::String& text) {
    std::string utf8 = text.ToUtf8();
    for (char& c : utf8) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return utf8;
}

[[noreturn]] void ThrowCannotOpen(const std::string& path, const std::string& reason) {
    throw runtime::IOException(runtime::String::FromUtf8("Cannot open the log file '" + path + "': " + reason + "."));
}

#if defined(_WIN32)
// Windows has no FIFO that an open could wait on; a pipe or device still
// fails the regular-file test below.
std::FILE* OpenForAppending(const std::string& path) {
    // By the UTF-8 path through the wide-character API, so that any name works.
    std::FILE* pFile = platform::OpenFile(path, "ab");
    if (pFile == nullptr) ThrowCannotOpen(path, std::strerror(errno));
    return pFile;
}
#else
// O_NONBLOCK makes a FIFO without a reader fail with ENXIO at once; for a
// regular file it changes nothing, and it is cleared before writing anyway.
std::FILE* OpenForAppending(const std::string& path) {
    // O_APPEND makes each write go to the current end of the file, also when another process
    // appends to it.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) ThrowCannotOpen(path, std::strerror(errno));
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // close may change errno, so the reason is saved first.
        const int error = errno;
        close(fd);
        ThrowCannotOpen(path, std::strerror(error));
    }
    // From here on the stream owns the descriptor, and fclose closes both; only a failed fdopen
    // leaves it to be closed by hand.
    std::FILE* pFile = fdopen(fd, "ab");
    if (pFile == nullptr) {
        const int error = errno;
        close(fd);
        ThrowCannotOpen(path, std::strerror(error));
    }
    return pFile;
}
#endif

// Asks about the open handle, not the path, so the answer holds for the very file that will be
// written even if the path is replaced meanwhile.
bool IsRegularFile(std::FILE* pFile) {
#if defined(_WIN32)
    struct _stat64 status;
    return _fstat64(_fileno(pFile), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat status;
    return fstat(fileno(pFile), &status) == 0 && S_ISREG(status.st_mode);
#endif
}

}  // namespace

void LogWriter::FileCloser::operator()(std::FILE* pFile) const noexcept { std::fclose(pFile); }

LogWriter::LogWriter(const std::string& path, orvid::LogLevel maximumLevel) : m_maximumLevel(maximumLevel) {
    if (path.empty()) return;
    m_hFile.reset(OpenForAppending(path));
    // m_hFile already owns the stream, so it is closed when this throws.
    if (!IsRegularFile(m_hFile.get())) ThrowCannotOpen(path, "it is not a regular file");
}

void LogWriter::WriteOnce(const std::string& path, const runtime::String& source,
                          const runtime::String& message) noexcept {
    try {
        LogWriter(path, orvid::LogLevel::Error).Write(source, message, orvid::LogLevel::Error);
        return;
    } catch (const std::exception& e) {
        // An empty path means that standard error itself has just failed, so a second try there is
        // pointless.
        if (path.empty()) return;
        try {
            LogWriter standardError(std::string(), orvid::LogLevel::Error);
            standardError.Write(source, message, orvid::LogLevel::Error);
            const runtime::String why = runtime::String::FromUtf8(e.what());
            // The reason is left out when the message already contains it, as when the open failed
            // because of this same log file.
            if (message.ToUtf8().find(e.what()) == std::string::npos) {
                standardError.Write(source, why, orvid::LogLevel::Error);
            }
        } catch (...) {
        }
    } catch (...) {
    }
}

std::string LogWriter::FormatLine(std::int64_t unixMilliseconds, const runtime::String& source,
                                  const runtime::String& message, orvid::LogLevel level) {
    return FormatIsoMilliseconds(unixMilliseconds) + " " + LevelName(level) + " " + OneLine(source) + ": " +
           OneLine(message);
}

void LogWriter::Write(const runtime::String& source, const runtime::String& message, orvid::LogLevel level) {
    // Levels compare by number: with a maximum of Warning, Information and Verbose messages are
    // dropped without an error.
    if (static_cast<std::int32_t>(level) > static_cast<std::int32_t>(m_maximumLevel)) return;
    const std::string line =
        FormatLine(ToUnixMilliseconds(runtime::DateTime::UtcNow()), source, message, level) + "\n";
    std::FILE* pFile = m_hFile ? m_hFile.get() : stderr;
    // The line goes out in one call with its newline and is flushed at once, so it does not wait
    // in the buffer and a full disk shows up here.
    if (std::fwrite(line.data(), 1, line.size(), pFile) != line.size() || std::fflush(pFile) != 0) {
        throw runtime::IOException(runtime::String(u"The log message could not be written."));
    }
}

}  // namespace historian
