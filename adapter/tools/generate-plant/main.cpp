// kelbo-generate-plant: writes the sample plant's historian file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "platform/ProgramArguments.h"
#include "adapter/tools/generate-plant/PlantGenerator.h"
#include "adapter/core/HistorianTime.h"
#ifdef KELBO_HAVE_POSTGRESQL
#include <filesystem>
#include <unistd.h>

#include "adapter/core/SecretMask.h"
#include "adapter/tools/load/HistorianLoader.h"
#endif

namespace {

const char kUsage[] =
    "usage: kelbo-generate-plant --out FILE | --postgres CONNINFO [--seed N] [--days D] [--end ISO] [--small]\n"
    "  --out FILE   the historian file to write (replaced if it exists)\n"
#ifdef KELBO_HAVE_POSTGRESQL
    "  --postgres CONNINFO\n"
    "               also, or instead, write the plant into the empty PostgreSQL\n"
    "               database of that libpq connection string, with COPY\n"
#endif
    "  --seed N     the random seed; the same seed gives the same file (default 1)\n"
    "  --days D     days of samples up to the end (default 7; 1 with --small)\n"
    "  --end ISO    the time of the last sample (default 2026-12-01T00:00:00Z)\n"
    "  --small      one area, one reactor and the cooling water, two sensors per\n"
    "               unit, samples every ten minutes: a tiny file for tests\n";

// For errors in the command line: the usage follows the message and the exit code is 2, while a
// failure during the work ends main with 1. Callers rely on it not returning and go on without a
// check.
[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "kelbo-generate-plant: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

// The whole text must be a decimal number of at least `minimum`: an empty value stops at `end ==
// text`, and "7d" leaves `end` on the 'd', so both are refused.
long long ParseNumber(const std::string& option, const char* text, long long minimum) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || value < minimum) Fail("bad value for " + option + ": " + text);
    return value;
}

// Error texts from the database side may repeat parts of the connection string, so they pass
// through the mask before they are printed.
std::string MaskedText(const char* text) {
#ifdef KELBO_HAVE_POSTGRESQL
    return historian::MaskSecrets(text);
#else
    return text;
#endif
}

// The plant goes to the server by way of a historian file (the one of --out,
// else a temporary one), so both hold the same data.
plant::WriteCounts Generate(const std::string& out, const std::string& postgres, const plant::PlantOptions& options) {
    if (postgres.empty()) return plant::GeneratePlant(out, options);
#ifdef KELBO_HAVE_POSTGRESQL
    // The process id in the temporary name keeps two runs at the same time from writing to one
    // file.
    const std::string file =
        !out.empty() ? out
                     : (std::filesystem::temp_directory_path() / ("kelbo-plant-" + std::to_string(getpid()) + ".db")).string();
    // Removes the temporary file when Generate is left, also by an exception from the generator or
    // the loader. An empty path means the file is the one of --out and stays. The error_code
    // overload keeps a failed removal from throwing out of the destructor.
    struct Remover {
        std::string path;
        ~Remover() {
            std::error_code ignored;
            if (!path.empty()) std::filesystem::remove(path, ignored);
        }
    } remover{out.empty() ? file : std::string()};
    // The file must be complete before the loader reads it; the counts reported are those of the
    // file.
    const plant::WriteCounts counts = plant::GeneratePlant(file, options);
    load::LoadHistorian(file, postgres);
    return counts;
#else
    // Not reached in a build without PostgreSQL: --postgres is then an unknown option, so
    // `postgres` stays empty and the first line has returned.
    return plant::WriteCounts{};
#endif
}

}  // namespace

int main(int argc, char** argv) {
    plant::PlantOptions options;
    std::string out;
    std::string postgres;
    bool daysGiven = false;
    // In UTF-8 on every platform, so that any file name can be given.
    const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
    const std::size_t count = arguments.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& option = arguments[i];
        // Options without a value are handled before the check for a missing one, so that --small
        // and --help may stand last.
        if (option == "--small") {
            options.small = true;
            continue;
        }
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= count) Fail("missing value for " + option);
        // The next argument is taken as the value whatever it looks like: "--out --small" names a
        // file "--small".
        const char* value = arguments[++i].c_str();
        if (option == "--out") {
            out = value;
#ifdef KELBO_HAVE_POSTGRESQL
        } else if (option == "--postgres") {
            postgres = value;
#endif
        } else if (option == "--seed") {
            options.seed = static_cast<std::uint64_t>(ParseNumber(option, value, 0));
        } else if (option == "--days") {
            options.days = static_cast<int>(ParseNumber(option, value, 1));
            if (options.days > 3660) Fail("at most 3660 days");
            daysGiven = true;
        } else if (option == "--end") {
            if (!historian::ParseIsoMilliseconds(value, options.end)) Fail(std::string("bad time for --end: ") + value);
        } else {
            Fail("unknown option " + option);
        }
    }
    if (out.empty() && postgres.empty()) Fail("--out FILE or --postgres CONNINFO is required");
    // Settled after the loop so that the order of the options does not matter: "--small --days 3"
    // and "--days 3 --small" both give 3 days.
    if (options.small && !daysGiven) options.days = 1;

    try {
        // The steady clock is not moved by changes of the system time, so the duration cannot come
        // out negative.
        const auto started = std::chrono::steady_clock::now();
        const plant::WriteCounts counts = Generate(out, postgres, options);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        std::printf("wrote %s: %lld nodes, %lld tags, %lld samples, %lld batches (%lld running), "
                    "%lld batch values in %.2f s\n",
                    out.empty() ? "the database" : out.c_str(), static_cast<long long>(counts.nodes), static_cast<long long>(counts.tags),
                    static_cast<long long>(counts.samples), static_cast<long long>(counts.batches),
                    static_cast<long long>(counts.runningBatches), static_cast<long long>(counts.batchValues),
                    took.count());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelbo-generate-plant: %s\n", MaskedText(e.what()).c_str());
        return 1;
    }
}
