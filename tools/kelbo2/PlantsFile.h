// Configurations by name, as psql's service file and ODBC's data source
// names give them: an INI file whose section [NAME] holds one line
// "config = <configuration string>".
#pragma once

#include <string>

namespace kelbo2cli {

// ${XDG_CONFIG_HOME:-$HOME/.config}/kelbo2/plants.conf, or on Windows
// %APPDATA%\kelbo2\plants.conf; throws UsageError when neither variable it
// is built from is set.
std::string PlantsFilePath();

struct PlantEntry {
    std::string configuration;
    // Set when the file can be read by group or others and holds a password,
    // which deserves a warning as libpq gives one for its password file.
    std::string warning;
};

// The configuration of section [name] of the file at `path`.  A missing file,
// section or config key, a malformed line, or a section or key given twice,
// throws UsageError naming the file and the section.
PlantEntry ReadPlant(const std::string& path, const std::string& name);

}  // namespace kelbo2cli
