// kelbo-import: CSV files of samples and batches into a historian.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "adapter/core/Configuration.h"
#include "adapter/core/SecretMask.h"
#include "adapter/tools/import/CsvReader.h"
#include "adapter/tools/import/Importer.h"
#include "adapter/tools/import/ProgressLine.h"
#include "adapter/tools/import/SqliteTarget.h"
#include "platform/ProgramArguments.h"
#include "runtime/Exception.h"
#ifdef KELBO_HAVE_POSTGRESQL
#include "adapter/tools/import/PostgresTarget.h"
#endif

namespace {

const char kUsage[] =
    "usage: kelbo-import --config CONFIGURATION [--batches FILE.csv]... [--replace] FILE.csv...\n"
    "  --config CONFIGURATION\n"
    "               where to import: \"Database=FILE\" (a historian file, made\n"
    "               when missing)"
#ifdef KELBO_HAVE_POSTGRESQL
    " or \"Backend=PostgreSQL;Connection={CONNINFO}\"\n"
    "               (the schema is made when the database holds none)"
#endif
    "\n"
    "  FILE.csv     samples, long: a header path,time,value with optional type\n"
    "               (float or string) and step (0 or 1) columns; or wide: a\n"
    "               header time,PATH,PATH...  A path is node names and the\n"
    "               tag's name separated by '/'; a time is ISO 8601 with Z or an\n"
    "               offset (2026-03-29T01:30:00+01:00); an empty value is no\n"
    "               sample.  - reads standard input\n"
    "  --batches FILE.csv\n"
    "               batches, header node,name,begin,end (end empty: running),\n"
    "               or batch values, header node,name,path,value and optionally\n"
    "               begin\n"
    "  --replace    a sample, batch or batch value that the historian or an\n"
    "               earlier line holds is replaced; without, it is refused\n"
    "Everything is imported in one transaction: a fault refuses the whole\n"
    "import, names its file, line and column, and writes nothing.\n";

// Exit code 2 marks a wrong command line, 1 an import that failed. std::exit skips the destructors
// of local objects, which is harmless while only arguments have been read.
[[noreturn]] void Usage(const std::string& message) {
    std::fprintf(stderr, "kelbo-import: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

std::string ReadWhole(const std::string& file) {
    if (file == "-") {
        // Standard input may be a pipe, which has no size to ask for, so it is copied until it
        // ends.
        std::ostringstream text;
        text << std::cin.rdbuf();
        return text.str();
    }
    // Binary mode keeps the size and the number of bytes read equal; in text mode Windows would
    // shorten each CR LF to one character and the read would fall short.
    std::ifstream in(std::filesystem::u8path(file), std::ios::binary);
    if (!in) throw import::InputError(file + ": cannot be opened");
    std::string text;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // An empty file has size 0, skips both steps and gives an empty text, leaving it to the CSV
    // reader to judge.
    if (size > 0) text.resize(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(text.data(), size)) throw import::InputError(file + ": cannot be read");
    return text;
}

// "1 sample", "2 samples".
std::string Counted(std::int64_t count, const std::string& one, const std::string& many = "") {
    // Zero takes the plural, as in "0 samples". A word whose plural is not made with an s passes
    // it in many: 2 with "batch" and "batches" gives "2 batches".
    return std::to_string(count) + " " + (count == 1 ? one : many.empty() ? one + "s" : many);
}

std::unique_ptr<import::ImportTarget> OpenTarget(const std::string& text) {
    const historian::Configuration configuration = historian::Configuration::Parse(runtime::String::FromUtf8(text));
    switch (configuration.backend) {
    case historian::Configuration::Backend::Sqlite: return std::make_unique<import::SqliteTarget>(configuration.databasePath);
    case historian::Configuration::Backend::PostgreSQL:
#ifdef KELBO_HAVE_POSTGRESQL
        return std::make_unique<import::PostgresTarget>(configuration.connection);
#else
        // The configuration is still understood in such a build, so the user learns that the
        // backend is absent, not that the text is wrong.
        throw runtime::NotSupportedException(u"This build has no PostgreSQL backend.");
#endif
    // Leaves the switch for the throw below it, which also ends the function for a value that no
    // case names.
    case historian::Configuration::Backend::Scenario: break;
    }
    throw runtime::NotSupportedException(u"A scenario is read from its JSON file; nothing can be imported into it.");
}

struct Arguments {
    std::string configuration;
    std::vector<std::string> samples;
    std::vector<std::string> batches;
    bool replace = false;
};

// Takes options and files in any order, so what is required can be checked only after the loop.
// Wrong arguments end the program through Usage, and it returns only a complete set.
Arguments Parse(const std::vector<std::string>& arguments) {
    Arguments parsed;
    // A flag of its own, because an empty CONFIGURATION also counts as given and must still clash
    // with a second one.
    bool configured = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Acts as soon as it is reached: faults in later arguments go unseen, while one in an
        // earlier argument has already ended the program.
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (option == "--replace") {
            parsed.replace = true;
        } else if (option == "--config" || option == "--batches") {
            // The next argument is taken as the value even when it starts with a dash, so
            // "--batches -" reads the batches from standard input.
            if (i + 1 >= arguments.size()) Usage("missing value for " + option);
            if (option == "--config") {
                if (configured) Usage("--config is given twice");
                parsed.configuration = arguments[++i];
                configured = true;
            } else {
                parsed.batches.push_back(arguments[++i]);
            }
        } else if (option.size() > 1 && option[0] == '-') {
            // A lone "-" is only one character long, so it does not come here but joins the
            // samples as standard input.
            Usage("unknown option " + option);
        } else {
            parsed.samples.push_back(option);
        }
    }
    if (!configured) Usage("--config CONFIGURATION is required");
    if (parsed.samples.empty() && parsed.batches.empty()) Usage("give at least one CSV file");
    return parsed;
}

}  // namespace

int main(int argc, char** argv) {
    // In UTF-8 on every platform, so that any file name can be given.
    const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
    const Arguments parsed = Parse(std::vector<std::string>(arguments.begin(), arguments.end()));
    try {
        const auto started = std::chrono::steady_clock::now();
        import::ProgressLine progress;
        import::ImportData data;
        for (const std::string& file : parsed.samples) {
            // Messages and the progress line use this name, since "-" would tell the user little.
            const std::string name = file == "-" ? "(standard input)" : file;
            import::ReadSamples(ReadWhole(file), name, data, [&](std::size_t done, std::size_t total) {
                progress.Show("reading " + name, done, total);
            });
        }
        for (const std::string& file : parsed.batches) {
            import::ReadBatches(ReadWhole(file), file == "-" ? "(standard input)" : file, data);
        }
        // Opened only after every file has been read. A fault in the CSV text then ends the run
        // before the target is touched, and the database is not locked while files are being
        // parsed.
        const std::unique_ptr<import::ImportTarget> hTarget = OpenTarget(parsed.configuration);
        import::ImportOptions options;
        options.replace = parsed.replace;
        // Holds progress by reference, which works because progress is declared earlier in this
        // block and outlives the call to Import.
        options.progress = [&](std::size_t done, std::size_t total) { progress.Show("writing samples", done, total); };
        const import::ImportCounts counts = import::Import(data, *hTarget, options);
        // Wiped before the result is printed, or on a terminal the summary would run on from the
        // progress line.
        progress.Finish();
        // Counted from before the first file was read, so the rate covers reading as well as
        // writing: 50,000 samples in 2.5 s are shown as 20000 samples/s.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The tags after "of" are those found in the input; the number after "made" counts the
        // ones the import had to create.
        std::printf("imported into %s: %s of %s, %s, %s; made %s and %s; in %.2f s (%.0f samples/s)\n",
                    hTarget->Describe().c_str(), Counted(counts.samples, "sample").c_str(),
                    Counted(static_cast<std::int64_t>(data.tags.size()), "tag").c_str(),
                    Counted(counts.batches, "batch", "batches").c_str(),
                    Counted(counts.batchValues, "batch value").c_str(), Counted(counts.nodes, "node").c_str(),
                    Counted(counts.tags, "tag").c_str(), seconds,
                    seconds > 0 ? static_cast<double>(counts.samples) / seconds : 0.0);
        return 0;
    } catch (const std::exception& e) {
        // Unwinding has already destroyed the target and the progress line, so an open SQLite
        // transaction is rolled back and the terminal line is clear by now. The text goes through
        // MaskSecrets because an error about a connection can quote its settings.
        std::fprintf(stderr, "kelbo-import: %s\nkelbo-import: nothing was imported\n",
                     historian::MaskSecrets(e.what()).c_str());
        return 1;
    }
}
