// kelbo-load: copies a historian file into a PostgreSQL database.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "adapter/core/SecretMask.h"
#include "adapter/tools/load/HistorianLoader.h"

namespace {

const char kUsage[] =
    "usage: kelbo-load FILE CONNINFO\n"
    "  FILE       a historian file, as kelbo-generate-plant writes it\n"
    "  CONNINFO   a libpq connection string or URI of an empty database,\n"
    "             e.g. \"host=db.example port=5432 dbname=plant user=loader\"\n";

}  // namespace

// Exits with 0 after a load or a request for help, 1 when the load throws, and 2 when the
// arguments are wrong. Requested help goes to stdout, while usage after a mistake goes to stderr.
int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "kelbo-load: give a historian file and a connection string\n%s", kUsage);
        return 2;
    }
    try {
        // A steady clock keeps the duration right if the system time is changed meanwhile. It
        // spans the whole call, including connecting and the final ANALYZE.
        const auto started = std::chrono::steady_clock::now();
        const load::LoadCounts counts = load::LoadHistorian(argv[1], argv[2]);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        // The casts match %lld on platforms where std::int64_t is long.
        std::printf("loaded %s: %lld nodes, %lld tags, %lld samples in %lld monthly partitions, %lld batches, "
                    "%lld batch values in %.2f s\n",
                    argv[1], static_cast<long long>(counts.nodes), static_cast<long long>(counts.tags),
                    static_cast<long long>(counts.samples), static_cast<long long>(counts.partitions),
                    static_cast<long long>(counts.batches), static_cast<long long>(counts.batchValues),
                    took.count());
        return 0;
    } catch (const std::exception& e) {
        // An error text may repeat parts of the connection string, so it is masked before it is
        // printed.
        std::fprintf(stderr, "kelbo-load: %s\n", historian::MaskSecrets(e.what()).c_str());
        return 1;
    }
}
