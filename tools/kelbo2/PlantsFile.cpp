#include "tools/kelbo2/PlantsFile.h"

#include <cstdio>
#include <optional>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "platform/Platform.h"
#include "tools/kelbo2/ConfigString.h"
#include "tools/kelbo2/Environment.h"
#include "tools/kelbo2/Errors.h"

namespace kelbo2cli {

namespace {

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::optional<std::string> ReadFileText(const std::string& path) {
    std::FILE* pFile = platform::OpenFile(path, "rb");
    if (pFile == nullptr) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pFile)) > 0;) text.append(buffer, n);
    std::fclose(pFile);
    // A byte order mark, as Windows editors write one.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

bool OpenToGroupOrOthers(const std::string& path) {
#if defined(_WIN32)
    // Windows files carry access lists, not these mode bits.
    (void)path;
    return false;
#else
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IRGRP | S_IROTH)) != 0;
#endif
}

// The configuration of every section, by section name, in file order.
struct Section {
    std::string name;
    std::optional<std::string> config;
};

std::vector<Section> ReadSections(const std::string& path, const std::string& text) {
    std::vector<Section> sections;
    const std::vector<std::string> lines = Lines(text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string line = Trim(lines[n]);
        const std::string where = path + " line " + std::to_string(n + 1);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            if (line.back() != ']') throw UsageError(where + ": a section starts with [NAME] alone on its line");
            sections.push_back({Trim(line.substr(1, line.size() - 2)), std::nullopt});
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            throw UsageError(where + ": '" + line + "' is no [section], key = value line or comment");
        if (sections.empty()) throw UsageError(where + ": a key before the first [section]");
        if (Lower(Trim(line.substr(0, equals))) != "config") continue;
        Section& section = sections.back();
        if (section.config) throw UsageError(where + ": section [" + section.name + "] has a second config line");
        section.config = Trim(line.substr(equals + 1));
    }
    return sections;
}

}  // namespace

std::string PlantsFilePath() {
#if defined(_WIN32)
    const auto appData = EnvironmentValue("APPDATA");
    if (!appData) throw UsageError("--plant: APPDATA is not set, so there is no %APPDATA%\\kelbo2\\plants.conf");
    return platform::JoinPath(platform::JoinPath(*appData, "kelbo2"), "plants.conf");
#else
    std::string base;
    if (const auto xdg = EnvironmentValue("XDG_CONFIG_HOME")) {
        base = *xdg;
    } else if (const auto home = EnvironmentValue("HOME")) {
        base = platform::JoinPath(*home, ".config");
    } else {
        throw UsageError("--plant: neither XDG_CONFIG_HOME nor HOME is set, so there is no kelbo2/plants.conf");
    }
    return platform::JoinPath(platform::JoinPath(base, "kelbo2"), "plants.conf");
#endif
}

PlantEntry ReadPlant(const std::string& path, const std::string& name) {
    const std::optional<std::string> text = ReadFileText(path);
    if (!text) throw UsageError("--plant " + name + ": cannot read " + path + " for its section [" + name + "]");
    const std::vector<Section> sections = ReadSections(path, *text);
    const Section* pFound = nullptr;
    bool password = false;
    for (const Section& section : sections) {
        if (section.config && HoldsPassword(*section.config)) password = true;
        if (section.name != name) continue;
        if (pFound != nullptr) throw UsageError(path + ": section [" + name + "] is there twice");
        pFound = &section;
    }
    if (pFound == nullptr) throw UsageError("--plant " + name + ": " + path + " has no section [" + name + "]");
    if (!pFound->config || pFound->config->empty())
        throw UsageError("--plant " + name + ": section [" + name + "] of " + path + " has no config = line");
    PlantEntry entry{*pFound->config, {}};
    if (password && OpenToGroupOrOthers(path)) {
        entry.warning = "warning: " + path +
                        " holds a password and can be read by group or others; it should be u=rw (0600) or less";
    }
    return entry;
}

}  // namespace kelbo2cli
