# The plug-in folder on each platform.
include(${CMAKE_CURRENT_LIST_DIR}/VersionResource.cmake)

#
# The Windows plug-in folder: everything a host needs, in one directory that
# is copied beside it as a whole.  Windows finds a program's DLLs in the
# program's own folder, so the command-line host and the generator live there
# too, beside the runtime they import; so does kelbo-load, with the server
# backend.
function(kelbo_windows_plugin_folder)
  if(NOT WIN32)
    return()
  endif()
  foreach(program kelbo2 kelbo-generate-plant kelbo-load)
    if(TARGET ${program})
      set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KELBO_PLUGIN_DIR})
    endif()
  endforeach()
  # Every program and DLL that is handed out says in its properties what it is.
  set(module "Access library module over historian files and scenarios")
  if(TARGET historian_postgres)
    set(module "Access library module over historian files, PostgreSQL databases and scenarios")
  endif()
  set(descriptions
    "OrvidAccess.Kelbo|Data-source plug-in for data-analysis hosts"
    "orvid_runtime|Runtime library of the plug-in and the access library modules"
    "OrvidAccess.Adapter|${module}"
    "orvid_access_config|Configuration tool of the access library"
    "kelbo2|Command-line host of the plug-in"
    "kelbo-generate-plant|Sample-plant generator"
    "kelbo-load|Loads a historian file into a PostgreSQL database")
  foreach(entry IN LISTS descriptions)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 target)
    list(GET entry 1 description)
    if(TARGET ${target})
      kelbo_version_resource(${target} "${description}")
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
# the plug-in folder with what a host's developer needs beside it: the
# interface's header, examples/host.c, the scenario samples and
# README-Windows.txt (with Windows line ends), all in one folder of the
# archive.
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
  if(TARGET kelbo-load)
    list(APPEND folder kelbo-load)
  endif()
  install(TARGETS ${folder}
          RUNTIME DESTINATION .
          LIBRARY DESTINATION .
          ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL)
  set(readme ${CMAKE_BINARY_DIR}/package/README-Windows.txt)
  configure_file(${PROJECT_SOURCE_DIR}/platform/windows/package/README-Windows.txt ${readme} @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${readme} ${PROJECT_SOURCE_DIR}/interface/kelbo2.h DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/host.c DESTINATION examples)
  install(FILES ${PROJECT_SOURCE_DIR}/scenarios/README.md ${PROJECT_SOURCE_DIR}/scenarios/healthy.json
                ${PROJECT_SOURCE_DIR}/scenarios/faults.json DESTINATION scenarios)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME OrvidAccess.Kelbo)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_PACKAGE_FILE_NAME OrvidAccess.Kelbo-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
endfunction()

# kelbo_windows_package_test(): the ZIP holds the folder and the files beside
# it and nothing else, each program and DLL with its version resource and the
# README with Windows line ends; host.c, built from the unpacked ZIP alone,
# reads a scenario of the ZIP through its plug-in under Wine.
function(kelbo_windows_package_test)
  if(NOT WIN32 OR NOT KELBO_TESTS)
    return()
  endif()
  get_directory_property(emulator DIRECTORY ${CMAKE_SOURCE_DIR}/tests DEFINITION CMAKE_CROSSCOMPILING_EMULATOR)
  get_directory_property(environment DIRECTORY ${CMAKE_SOURCE_DIR}/tests DEFINITION KELBO_TEST_ENVIRONMENT)
  string(REPLACE ";" "|" emulator "${emulator}")
  add_test(NAME windows_package_holds_the_folder
    COMMAND ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND} -DBUILD=${CMAKE_BINARY_DIR}
            -DOUT=${CMAKE_BINARY_DIR}/package-check -DNAME=OrvidAccess.Kelbo-${PROJECT_VERSION}-win64
            -DVERSION=${PROJECT_VERSION} -DWINDRES=${CMAKE_RC_COMPILER} -DCC=${CMAKE_C_COMPILER}
            -DSERVER_BACKEND=$<TARGET_EXISTS:kelbo-load>
            -DEMULATOR=${emulator}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckWindowsPackage.cmake)
  set_tests_properties(windows_package_holds_the_folder PROPERTIES
    FIXTURES_REQUIRED wine ENVIRONMENT "${environment}")
endfunction()
