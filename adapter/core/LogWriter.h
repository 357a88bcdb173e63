// Where the connection's log messages go: appended to a file, or written to
// standard error.  Each message is one line,
//
//   2026-12-01T08:15:00.250Z Error Connection::Connection: Error: ...
//
// with the UTC time, the level, the source and the message; line breaks in a
// message become blanks so that one message stays one line.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "access/LogLevel.h"
#include "runtime/String.h"

namespace historian {

class LogWriter {
public:
    // An empty path writes to standard error.  The file is opened without
    // waiting (a FIFO that no one reads is refused at once, not waited for)
    // and must be a regular file.  Throws IOException with the reason when it
    // cannot be opened for appending.
    LogWriter(const std::string& path, orvid::LogLevel maximumLevel);

    // One message to the file at `path`, or, when that file cannot take it,
    // to standard error together with the reason.  Never throws.
    static void WriteOnce(const std::string& path, const runtime::String& source,
                          const runtime::String& message) noexcept;

    // Writes the message unless its level is above the maximum; every line is
    // flushed at once, so that nothing is lost when the host ends abruptly.
    void Write(const runtime::String& source, const runtime::String& message, orvid::LogLevel level);

    // The line as it is written, without its line end.
    static std::string FormatLine(std::int64_t unixMilliseconds, const runtime::String& source,
                                  const runtime::String& message, orvid::LogLevel level);

private:
    struct FileCloser {
        void operator()(std::FILE* pFile) const noexcept;
    };
    std::unique_ptr<std::FILE, FileCloser> m_hFile;  // null: standard error
    orvid::LogLevel m_maximumLevel;
};

}  // namespace historian
