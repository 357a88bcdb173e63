#include "tools/kelbo2/ModuleLog.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "tools/kelbo2/ConfigString.h"
#include "tools/kelbo2/SignalCleanup.h"

namespace kelbo2cli {

namespace {

std::uintmax_t SizeOf(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(std::filesystem::u8path(path), error);
    // A missing file counts as size 0, so a log created later is read from its start, and a
    // private file that was never created counts as empty.
    return error ? 0 : size;
}

// A new file name in the temporary directory, or empty when there is none
// that the module can open.
std::string PrivateLogPath() {
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::temp_directory_path(error);
    if (error) return {};
    std::random_device device;
    const auto seed = static_cast<std::uint64_t>(device()) << 32 ^
                      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string path = (directory / ("kelbo2-" + std::to_string(seed) + ".log")).u8string();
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
    return ConfigValue(configuration, "Log");
}

ModuleLog::ModuleLog(const std::string& configuration)
    : m_strGiven(configuration), m_strConfiguration(configuration) {
    if (const auto named = ConfiguredLog(configuration)) {
        m_strPath = *named;
        m_uCallStart = SizeOf(m_strPath);
        return;
    }
    // An entry appended after a brace left open would land inside it; the
    // module then tells what is wrong on standard error itself.
    if (HasOpenBrace(configuration)) return;
    m_strPath = PrivateLogPath();
    if (m_strPath.empty()) return;
    m_bPrivate = true;
    RemoveOnSignal(m_strPath);
    m_strConfiguration = AppendConfigEntry(configuration, "Log", m_strPath);
}

ModuleLog::~ModuleLog() { Abandon(); }

bool ModuleLog::PrivateAndEmpty() const { return m_bPrivate && SizeOf(m_strPath) == 0; }

void ModuleLog::Abandon() {
    if (!m_bPrivate) return;
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::u8path(m_strPath), ignored);
    KeepOnSignal();
    m_bPrivate = false;
    m_strPath.clear();
    m_strConfiguration = m_strGiven;
}

void ModuleLog::MarkCall() {
    if (Known()) m_uCallStart = SizeOf(m_strPath);
}

bool ModuleLog::CallWroteNothing() const { return Known() && SizeOf(m_strPath) == m_uCallStart; }

std::vector<std::string> ModuleLog::CallLines() const { return LinesFrom(m_uCallStart); }

std::vector<std::string> ModuleLog::AllLines() const { return LinesFrom(0); }

std::vector<std::string> ModuleLog::LinesFrom(std::uintmax_t offset) const {
    std::vector<std::string> lines;
    if (!Known()) return lines;
    std::ifstream in(std::filesystem::u8path(m_strPath), std::ios::binary);
    if (!in) return lines;
    in.seekg(static_cast<std::streamoff>(offset));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace kelbo2cli
