// Stands in for the configuration tool.  It writes the arguments it received,
// each with its length, to the file that KELBO_TEST_TOOL_OUT names
// ("argc N" then one "LENGTH:BYTES" line per argument), atomically, so a
// reader never sees half of it.  When KELBO_TEST_TOOL_RELEASE names a file, it
// then keeps running until that file appears (at most 20 s) and records how it
// ended in the output file name plus ".finished".
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool WriteWhole(const std::string& path, const std::string& content) {
    const std::string partial = path + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    return std::fclose(file) == 0 && written && std::rename(partial.c_str(), path.c_str()) == 0;
}

bool Exists(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* out = std::getenv("KELBO_TEST_TOOL_OUT");
    if (out == nullptr) return 2;
    std::string record = "argc " + std::to_string(argc - 1) + "\n";
    for (int i = 1; i < argc; ++i) record += std::to_string(std::strlen(argv[i])) + ":" + argv[i] + "\n";
    if (!WriteWhole(out, record)) return 1;

    const char* release = std::getenv("KELBO_TEST_TOOL_RELEASE");
    if (release == nullptr) return 0;
    bool released = false;
    for (int waited = 0; waited < 2000 && !released; ++waited) {
        released = Exists(release);
        if (!released) usleep(10000);
    }
    return WriteWhole(std::string(out) + ".finished", released ? "released" : "timed out") ? 0 : 1;
}
