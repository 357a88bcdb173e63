# PostgreSQL's client library for a Windows build.  Debian has no libpq and no
# OpenSSL for MinGW, so scripts/windows-libpq.sh builds both from Debian's own
# source packages, once per pair of package versions, into a cache outside the
# build tree (scripts/install-deps.sh --windows runs it).  This only looks
# that cache up: a configure step never starts a build of minutes.
#
# It gives the imported target PostgreSQL::PostgreSQL (libpq, the two
# PostgreSQL libraries it links, libssl and libcrypto, all static, and the
# Windows import libraries they need) and sets what FindPostgreSQL sets:
# PostgreSQL_FOUND, PostgreSQL_INCLUDE_DIR, PostgreSQL_LIBRARY and
# PostgreSQL_VERSION_STRING, and KELBO_LIBPQ_SYSCONFDIR, the folder where
# libpq looks for the system's service file.  A find_package(PostgreSQL) in the same directory
# after it finds these and keeps the target.  Linked statically, a module that
# uses it still needs nothing but the system's own DLLs.
if(NOT MINGW)
  message(FATAL_ERROR "cmake/WindowsPostgreSQL.cmake is for a MinGW-w64 build")
endif()

execute_process(
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/windows-libpq.sh --check
  OUTPUT_VARIABLE kelbo_libpq_dir OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_VARIABLE kelbo_libpq_error ERROR_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE kelbo_libpq_rc)
if(NOT kelbo_libpq_rc EQUAL 0 OR NOT EXISTS "${kelbo_libpq_dir}/lib/libpq.a")
  message(FATAL_ERROR "no libpq for Windows: ${kelbo_libpq_error}")
endif()

file(STRINGS ${kelbo_libpq_dir}/VERSION kelbo_libpq_versions)
file(STRINGS ${kelbo_libpq_dir}/SYSTEM_LIBS kelbo_libpq_system_libs)
string(REPLACE ";" " and " kelbo_libpq_said "${kelbo_libpq_versions}")
message(STATUS "libpq for Windows: Debian's ${kelbo_libpq_said}, built into ${kelbo_libpq_dir}")

if(NOT TARGET PostgreSQL::PostgreSQL)
  add_library(PostgreSQL::PostgreSQL STATIC IMPORTED)
  # libpgcommon before libpgport and both before OpenSSL, which libpgcommon's
  # hashes use; the system's import libraries last.
  set_target_properties(PostgreSQL::PostgreSQL PROPERTIES
    IMPORTED_LOCATION ${kelbo_libpq_dir}/lib/libpq.a
    IMPORTED_LINK_INTERFACE_LANGUAGES C
    INTERFACE_INCLUDE_DIRECTORIES ${kelbo_libpq_dir}/include
    INTERFACE_LINK_LIBRARIES
      "${kelbo_libpq_dir}/lib/libpgcommon_shlib.a;${kelbo_libpq_dir}/lib/libpgport_shlib.a;${kelbo_libpq_dir}/lib/libssl.a;${kelbo_libpq_dir}/lib/libcrypto.a;${kelbo_libpq_system_libs}")
endif()

set(PostgreSQL_FOUND TRUE)
set(PostgreSQL_INCLUDE_DIR ${kelbo_libpq_dir}/include)
set(PostgreSQL_INCLUDE_DIRS ${kelbo_libpq_dir}/include)
set(PostgreSQL_LIBRARY ${kelbo_libpq_dir}/lib/libpq.a)
set(PostgreSQL_LIBRARIES PostgreSQL::PostgreSQL)
file(STRINGS ${kelbo_libpq_dir}/include/pg_config.h kelbo_libpq_version_line
     REGEX "^#define PG_VERSION \"[^\"]*\"" LIMIT_COUNT 1)
string(REGEX REPLACE ".*\"([^\"]*)\".*" "\\1" PostgreSQL_VERSION_STRING "${kelbo_libpq_version_line}")
file(STRINGS ${kelbo_libpq_dir}/OPTIONS kelbo_libpq_sysconfdir_line REGEX "^  SYSCONFDIR \"[^\"]*\"" LIMIT_COUNT 1)
if(NOT kelbo_libpq_sysconfdir_line)
  message(FATAL_ERROR "${kelbo_libpq_dir}/OPTIONS names no SYSCONFDIR: rebuild it with scripts/windows-libpq.sh")
endif()
string(REGEX REPLACE ".*\"([^\"]*)\".*" "\\1" KELBO_LIBPQ_SYSCONFDIR "${kelbo_libpq_sysconfdir_line}")
