# SQLite for a Windows build.  Debian has no SQLite for MinGW, so it is built
# from Debian's own source package by scripts/windows-sqlite.sh, once per
# package version, into a cache outside the build tree; the script answers at
# once when that is done.  Its header and static library are handed to
# find_package(SQLite3), which then gives SQLite::SQLite3 in every folder that
# asks; linked statically, the module beside the plug-in needs no SQLite DLL.
execute_process(
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/windows-sqlite.sh
  OUTPUT_VARIABLE kelbo_sqlite_dir OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE kelbo_sqlite_rc)
if(NOT kelbo_sqlite_rc EQUAL 0 OR NOT EXISTS "${kelbo_sqlite_dir}/libsqlite3.a")
  message(FATAL_ERROR "no SQLite for Windows: scripts/windows-sqlite.sh failed "
                      "(scripts/install-deps.sh --windows, run as root, makes it)")
endif()
file(STRINGS ${kelbo_sqlite_dir}/VERSION kelbo_sqlite_version LIMIT_COUNT 1)
message(STATUS "SQLite for Windows: Debian's sqlite3 ${kelbo_sqlite_version}, built into ${kelbo_sqlite_dir}")
set(SQLite3_INCLUDE_DIR ${kelbo_sqlite_dir} CACHE PATH "SQLite's header for the target" FORCE)
set(SQLite3_LIBRARY ${kelbo_sqlite_dir}/libsqlite3.a CACHE FILEPATH "SQLite's static library for the target" FORCE)
