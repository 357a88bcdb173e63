# The plug-in folder on each platform.
#
# The Windows plug-in folder: everything a host needs, in one directory that
# is copied beside it as a whole.  Windows finds a program's DLLs in the
# program's own folder, so the command-line host and the generator live there
# too, beside the runtime they import.
function(kelbo_windows_plugin_folder)
  if(NOT WIN32)
    return()
  endif()
  foreach(program kelbo2 kelbo-generate-plant)
    if(TARGET ${program})
      set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KELBO_PLUGIN_DIR})
    endif()
  endforeach()
endfunction()

# kelbo_windows_compare_test(): with KELBO_LINUX_BUILD_DIR naming a Linux
# build of the same sources, a test that the Windows folder prints what the
# Linux build prints, byte for byte, for the demo's commands.
function(kelbo_windows_compare_test)
  set(KELBO_LINUX_BUILD_DIR "" CACHE PATH "A Linux build to compare the Windows folder's output with")
  if(NOT WIN32 OR NOT KELBO_TESTS OR NOT KELBO_LINUX_BUILD_DIR)
    return()
  endif()
  add_test(NAME windows_prints_as_linux
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/compare-platforms.sh ${KELBO_LINUX_BUILD_DIR} ${CMAKE_BINARY_DIR}
            ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${CMAKE_BINARY_DIR}/wine-prefix)
  set_tests_properties(windows_prints_as_linux PROPERTIES FIXTURES_REQUIRED wine)
endfunction()

# kelbo_linux_plugin_folder_test(): on Linux, a test that the plug-in folder
# is self-contained as the Windows folder is: run paths of "$ORIGIN" alone.
function(kelbo_linux_plugin_folder_test)
  if(WIN32 OR NOT KELBO_TESTS)
    return()
  endif()
  find_program(KELBO_READELF NAMES readelf REQUIRED)
  find_program(KELBO_LDD NAMES ldd REQUIRED)
  add_test(NAME plugin_folder_finds_neighbours_by_origin
    COMMAND ${CMAKE_COMMAND} -DREADELF=${KELBO_READELF} -DLDD=${KELBO_LDD} -DFOLDER=${KELBO_PLUGIN_DIR}
            -DSCRATCH=${CMAKE_BINARY_DIR}/runpath-check -P ${PROJECT_SOURCE_DIR}/cmake/CheckPluginFolderRunpath.cmake)
endfunction()

# kelbo_windows_package(): "cpack -G ZIP" in the Windows build makes a ZIP of
# the plug-in folder with README-Windows.txt and the interface's header, all
# in one folder of the archive.
function(kelbo_windows_package)
  if(NOT WIN32)
    return()
  endif()
  # Installed as targets, so that the package's copies are stripped of the
  # debugging information the build keeps.
  set(folder OrvidAccess.Kelbo orvid_runtime OrvidAccess.Adapter orvid_access_config kelbo2 kelbo-generate-plant)
  foreach(target IN LISTS folder)
    if(NOT TARGET ${target})
      message(FATAL_ERROR "the Windows folder lacks ${target}")
    endif()
  endforeach()
  install(TARGETS ${folder}
          RUNTIME DESTINATION .
          LIBRARY DESTINATION .
          ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/platform/windows/package/README-Windows.txt
                ${PROJECT_SOURCE_DIR}/interface/kelbo2.h DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME OrvidAccess.Kelbo)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_PACKAGE_FILE_NAME OrvidAccess.Kelbo-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
endfunction()

# kelbo_windows_package_test(): the ZIP holds the folder and its README, and
# nothing else.
function(kelbo_windows_package_test)
  if(NOT WIN32 OR NOT KELBO_TESTS)
    return()
  endif()
  add_test(NAME windows_package_holds_the_folder
    COMMAND ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND} -DBUILD=${CMAKE_BINARY_DIR}
            -DOUT=${CMAKE_BINARY_DIR}/package-check -DNAME=OrvidAccess.Kelbo-${PROJECT_VERSION}-win64
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckWindowsPackage.cmake)
endfunction()
