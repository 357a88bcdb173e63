// The backends that tests parametrized by backend run against: the SQLite
// file always, and the PostgreSQL server when the module is built with it.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace pgtest {

enum class Backend { SQLite, PostgreSQL };

inline std::vector<Backend> AllBackends() {
#ifdef KELBO_HAVE_POSTGRESQL
    return {Backend::SQLite, Backend::PostgreSQL};
#else
    return {Backend::SQLite};
#endif
}

inline const char* BackendText(Backend backend) { return backend == Backend::SQLite ? "SQLite" : "PostgreSQL"; }

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) { return BackendText(info.param); }

inline void PrintTo(Backend backend, std::ostream* out) { *out << BackendText(backend); }

}  // namespace pgtest
