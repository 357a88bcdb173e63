// The backends that tests parametrized by backend run against: the historian
// file always, and the PostgreSQL server when the module is built with it.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace pgtest {

enum class Backend { File, PostgreSQL };

inline std::vector<Backend> AllBackends() {
#ifdef KELBO_HAVE_POSTGRESQL
    return {Backend::File, Backend::PostgreSQL};
#else
    return {Backend::File};
#endif
}

inline const char* BackendText(Backend backend) { return backend == Backend::File ? "File" : "PostgreSQL"; }

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) { return BackendText(info.param); }

inline void PrintTo(Backend backend, std::ostream* out) { *out << BackendText(backend); }

}  // namespace pgtest
