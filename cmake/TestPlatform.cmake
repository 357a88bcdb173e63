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
