// The direct program's reader of the historian database on a server: one
// libpq connection, a statement prepared once that gives a tag's samples
// with the bounding one on each side, binary results, and the whole read in
// one read-only snapshot as the module reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/threads/CurveRule.h"
#include "bench/threads/FileReader.h"

struct pg_conn;

namespace threadcurve {

class ServerReader {
public:
    explicit ServerReader(const std::string& conninfo);
    ~ServerReader();
    ServerReader(const ServerReader&) = delete;
    ServerReader& operator=(const ServerReader&) = delete;

    void Read(const std::vector<CurveTag>& tags, std::int64_t startSeconds, std::int64_t intervalSeconds,
              std::int64_t count, bench::FloatGrid& rGrid);

private:
    void Run(const char* sql);

    pg_conn* m_pConnection = nullptr;
};

}  // namespace threadcurve
