# What the tests and the benchmarks ask of the operating system, on POSIX and
# on Windows alike.  The benchmarks need it in a build without the tests, so
# whichever comes first defines it.
function(kelbo_test_platform_library)
  if(TARGET kelbo_test_platform)
    return()
  endif()
  set(support ${CMAKE_SOURCE_DIR}/tests/support)
  add_library(kelbo_test_platform STATIC ${support}/TestPlatformPosix.cpp ${support}/TestPlatformWindows.cpp)
  kelbo_expose_folder(kelbo_test_platform PUBLIC tests)
  find_package(Threads REQUIRED)
  target_link_libraries(kelbo_test_platform PUBLIC ${CMAKE_DL_LIBS} Threads::Threads PRIVATE orvid_platform)
endfunction()

# The historian files built from SQL and the plug-in loaded from its file,
# which the end-to-end tests, the command-line and scenario tests, the torture
# test, a fuzzer and the tree benchmark share (tests/integration).  Their
# sources may read the two SQL files' paths too.
function(kelbo_historian_fixture_library)
  if(TARGET kelbo_historian_fixture)
    return()
  endif()
  kelbo_test_platform_library()
  find_package(SQLite3 REQUIRED)
  set(integration ${CMAKE_SOURCE_DIR}/tests/integration)
  add_library(kelbo_historian_fixture STATIC ${integration}/ChainWalk.cpp ${integration}/HistorianFixture.cpp
    ${integration}/PluginFunctions.cpp)
  target_link_libraries(kelbo_historian_fixture PUBLIC kelbo2_headers SQLite::SQLite3 kelbo_test_platform
    ${CMAKE_DL_LIBS})
  target_compile_definitions(kelbo_historian_fixture PUBLIC
    KELBO_SCHEMA_SQL_FILE="${CMAKE_SOURCE_DIR}/adapter/sqlite/schema.sql"
    KELBO_FIXTURE_SQL_FILE="${integration}/historian.sql")
endfunction()
