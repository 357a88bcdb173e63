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
