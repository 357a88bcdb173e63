/*
 * Decides which log file the module writes to and reads it piece by piece. The constructor either
 * follows the file named in the configuration or adds a private one to it; TakeNewLines then reads
 * from m_uOffset, the count of bytes already dealt with. An empty m_strPath means that there is no
 * log to read.
 */
#include "tools/kelbo2/ModuleLog.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace kelbo2cli {

namespace {

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::uintmax_t SizeOf(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(std::filesystem::u8path(path), error);
    // A missing file counts as size 0, so a log created later is read from its start, and a
    // private file that was never created counts as empty.
    return error ? 0 : size;
}

// A new file name in the temporary directory, or empty when there is none
// that a configuration value can hold.
std::string PrivateLogPath() {
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::temp_directory_path(error);
    if (error) return {};
    std::random_device device;
    // The shift binds before the XOR: the random number fills the upper 32 bits, and the clock is
    // then mixed in.
    const auto seed = static_cast<std::uint64_t>(device()) << 32 ^
                      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string path = (directory / ("kelbo2-" + std::to_string(seed) + ".log")).u8string();
    // A ';' in the path would end the Log entry early.
    if (path.find(';') != std::string::npos) return {};
#if defined(_WIN32)
    // The module opens its log through the narrow file functions, which on
    // Windows take the ANSI code page: keep to names every code page holds.
    for (const char c : path) {
        if (static_cast<unsigned char>(c) >= 0x80) return {};
    }
#endif
    return path;
}

}  // namespace

std::optional<std::string> ConfiguredLog(const std::string& configuration) {
    std::size_t start = 0;
    // Ends because start moves past the size after the last entry: "a=b" has size 3, so end is 3
    // and start becomes 4.
    while (start <= configuration.size()) {
        auto end = configuration.find(';', start);
        if (end == std::string::npos) end = configuration.size();
        const std::string entry = configuration.substr(start, end - start);
        const auto equals = entry.find('=');
        // The first Log entry wins. "Log=" gives an empty string and not nullopt, so the
        // constructor treats it as a named log and adds no private file.
        if (equals != std::string::npos && Lower(Trim(entry.substr(0, equals))) == "log")
            return Trim(entry.substr(equals + 1));
        start = end + 1;
    }
    return std::nullopt;
}

ModuleLog::ModuleLog(const std::string& configuration)
    : m_strGiven(configuration), m_strConfiguration(configuration) {
    if (const auto named = ConfiguredLog(configuration)) {
        m_strPath = *named;
        m_uOffset = SizeOf(m_strPath);
        return;
    }
    m_strPath = PrivateLogPath();
    if (m_strPath.empty()) return;
    m_bPrivate = true;
    // "Database=x" becomes "Database=x;Log=PATH"; a blank configuration gets no leading ';'.
    m_strConfiguration += (Trim(configuration).empty() ? "Log=" : ";Log=") + m_strPath;
}

ModuleLog::~ModuleLog() { Abandon(); }

bool ModuleLog::PrivateAndEmpty() const { return m_bPrivate && SizeOf(m_strPath) == 0; }

void ModuleLog::Abandon() {
    // A log named by the configuration is left untouched, and a second call does nothing, so the
    // destructor can call this after an earlier Abandon.
    if (!m_bPrivate) return;
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::u8path(m_strPath), ignored);
    m_bPrivate = false;
    m_strPath.clear();
    m_strConfiguration = m_strGiven;
}

std::vector<std::string> ModuleLog::TakeNewLines() {
    std::vector<std::string> lines;
    if (m_strPath.empty()) return lines;
    // Binary mode keeps stream positions equal to the byte counts from SizeOf, which is why a
    // trailing CR has to be removed by hand below.
    std::ifstream in(std::filesystem::u8path(m_strPath), std::ios::binary);
    if (!in) return lines;
    in.seekg(static_cast<std::streamoff>(m_uOffset));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    m_uOffset = SizeOf(m_strPath);
    return lines;
}

}  // namespace kelbo2cli
