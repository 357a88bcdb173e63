/*
 * Turns each message into one line of UTC time, level, source and text, and appends it to the log
 * file, or to standard error when no path was given. The level filter runs first, so a message
 * above the maximum costs no formatting. A file that cannot be opened or written raises
 * IOException to the caller.
 */
#include "adapter/LogWriter.h"

#include <cerrno>
#include <cstring>

#include "runtime/DateTime.h"
#include "runtime/Exception.h"
#include "adapter/HistorianTime.h"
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
    // Reached only by a number outside the cases above; a 9 without a case would read "Level9".
    return "Level" + std::to_string(static_cast<std::int32_t>(level));
}

std::string OneLine(const runtime::String& text) {
    std::string utf8 = text.ToUtf8();
    for (char& c : utf8) {
        // Keeps one message on one line. Working bytewise cannot damage other characters, since
        // UTF-8 uses these two byte values for nothing else.
        if (c == '\n' || c == '\r') c = ' ';
    }
    return utf8;
}

}  // namespace

void LogWriter::FileCloser::operator()(std::FILE* pFile) const noexcept { std::fclose(pFile); }

LogWriter::LogWriter(const std::string& path, orvid::LogLevel maximumLevel) : m_maximumLevel(maximumLevel) {
    if (path.empty()) return;
    // Append mode keeps the lines of earlier runs.
    m_hFile.reset(platform::OpenFile(path, "ab"));
    if (!m_hFile) {
        throw runtime::IOException(
            runtime::String::FromUtf8("Cannot open the log file '" + path + "': " + std::strerror(errno) + "."));
    }
}

std::string LogWriter::FormatLine(std::int64_t unixMilliseconds, const runtime::String& source,
                                  const runtime::String& message, orvid::LogLevel level) {
    return FormatIsoMilliseconds(unixMilliseconds) + " " + LevelName(level) + " " + OneLine(source) + ": " +
           OneLine(message);
}

void LogWriter::Write(const runtime::String& source, const runtime::String& message, orvid::LogLevel level) {
    if (static_cast<std::int32_t>(level) > static_cast<std::int32_t>(m_maximumLevel)) return;
    const std::string line =
        FormatLine(ToUnixMilliseconds(runtime::DateTime::UtcNow()), source, message, level) + "\n";
    // Standard error is only borrowed here and never enters m_hFile, so the closer cannot close
    // it.
    std::FILE* pFile = m_hFile ? m_hFile.get() : stderr;
    // Flushing per line hands it to the system before the call returns, and lets a failed write
    // surface here.
    if (std::fwrite(line.data(), 1, line.size(), pFile) != line.size() || std::fflush(pFile) != 0) {
        throw runtime::IOException(runtime::String(u"The log message could not be written."));
    }
}

}  // namespace historian
