# What `cmake --install` lays out, and the packages CPack makes of it:
#   lib/orvid-kelbo/   the plug-in folder, kept whole: the plug-in, the runtime
#                      library, the access library module and the
#                      configuration tool, which find each other through
#                      $ORIGIN
#   bin/               kelbo2, kelbo-generate-plant, kelbo-import and, with
#                      the PostgreSQL backend, kelbo-load
#   include/           kelbo2.h
#   lib/cmake/Kelbo2/  find_package(Kelbo2 CONFIG): Kelbo2::headers and
#                      Kelbo2_PLUGIN_DIR, the plug-in folder's path
#   lib/python3/dist-packages/kelbo2/
#                      the pandas client with its C helper, where Debian's
#                      python3 finds it under /usr; it finds the plug-in
#                      folder by its place relative to its own
#   share/doc/orvid-kelbo/examples/
#                      host.c and the scenario samples
# On Linux the package is a .deb.  On Windows it is a zip of the plug-in
# folder itself, as a host copies it (cmake/PluginFolder.cmake).
if(WIN32)
  kelbo_windows_package()
  return()
endif()
include(CMakePackageConfigHelpers)

set(KELBO_INSTALL_PLUGIN_DIR lib/orvid-kelbo)
set(KELBO_INSTALL_CMAKE_DIR lib/cmake/Kelbo2)

set(kelbo_plugin_folder_targets OrvidAccess.Kelbo orvid_runtime)
foreach(target OrvidAccess.Adapter orvid_access_config)
  if(TARGET ${target})
    list(APPEND kelbo_plugin_folder_targets ${target})
  endif()
endforeach()
install(TARGETS ${kelbo_plugin_folder_targets}
  RUNTIME DESTINATION ${KELBO_INSTALL_PLUGIN_DIR}
  LIBRARY DESTINATION ${KELBO_INSTALL_PLUGIN_DIR})

set(kelbo_tool_targets kelbo2)
foreach(tool kelbo-generate-plant kelbo-load kelbo-import)
  if(TARGET ${tool})
    list(APPEND kelbo_tool_targets ${tool})
    # The generator, the loader and the importer use the runtime library from
    # the plug-in folder.
    set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/../${KELBO_INSTALL_PLUGIN_DIR}")
  endif()
endforeach()
install(TARGETS ${kelbo_tool_targets} RUNTIME DESTINATION bin)

install(FILES ${CMAKE_SOURCE_DIR}/interface/kelbo2.h DESTINATION include)
install(FILES ${CMAKE_SOURCE_DIR}/examples/host.c DESTINATION share/doc/orvid-kelbo/examples)
install(FILES ${CMAKE_SOURCE_DIR}/scenarios/README.md ${CMAKE_SOURCE_DIR}/scenarios/healthy.json
              ${CMAKE_SOURCE_DIR}/scenarios/faults.json
        DESTINATION share/doc/orvid-kelbo/examples/scenarios)

# The pandas client.  Its note of the plug-in folder is a path relative to
# the package, so that the same files work under any prefix.
set(KELBO_INSTALL_PYTHON_DIR lib/python3/dist-packages/kelbo2)
file(RELATIVE_PATH kelbo_installed_python_plugin_dir /prefix/${KELBO_INSTALL_PYTHON_DIR} /prefix/${KELBO_INSTALL_PLUGIN_DIR})
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/python-install/_layout.py @ONLY CONTENT
  "# Written by the installation: the plug-in folder, relative to this package.\nPLUGIN_DIR = \"@kelbo_installed_python_plugin_dir@\"\n")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/python/kelbo2/ DESTINATION ${KELBO_INSTALL_PYTHON_DIR}
        FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)
install(FILES ${CMAKE_BINARY_DIR}/python-install/_layout.py DESTINATION ${KELBO_INSTALL_PYTHON_DIR})
install(TARGETS kelbo2_convert LIBRARY DESTINATION ${KELBO_INSTALL_PYTHON_DIR})

set(kelbo_plugin_file_name OrvidAccess.Kelbo.so)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/Kelbo2Config.cmake.in
  ${CMAKE_BINARY_DIR}/kelbo2-config/Kelbo2Config.cmake
  INSTALL_DESTINATION ${KELBO_INSTALL_CMAKE_DIR}
  PATH_VARS KELBO_INSTALL_PLUGIN_DIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kelbo2-config/Kelbo2ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/kelbo2-config/Kelbo2Config.cmake ${CMAKE_BINARY_DIR}/kelbo2-config/Kelbo2ConfigVersion.cmake
  DESTINATION ${KELBO_INSTALL_CMAKE_DIR})

set(CPACK_PACKAGE_NAME orvid-kelbo)
set(CPACK_PACKAGE_VENDOR "OrvidAccess.Kelbo developers")
set(CPACK_PACKAGE_CONTACT "OrvidAccess.Kelbo developers <kelbo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Data-source plug-in over the Orvid access library, with its command-line host")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY orvid-kelbo)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# The module reads the historian through SQLite, and a server through libpq
# when it has that backend; everything else is the C and C++ runtime of the
# compiler that built it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsqlite3-0, libstdc++6 (>= 11), libgcc-s1, libc6 (>= 2.34)")
if(TARGET historian_postgres)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libpq5")
endif()
# The pandas client runs in Debian's python3 with its pandas and numpy; the
# plug-in and the tools need none of them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3, python3-pandas, python3-numpy")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-tqdm")
# The client's byte code is made at installation and removed before the
# files go, as Debian's own Python packages do, so that removing the package
# leaves no __pycache__ behind.
set(kelbo_deb_scripts ${CMAKE_BINARY_DIR}/deb-scripts)
file(CONFIGURE OUTPUT ${kelbo_deb_scripts}/postinst @ONLY CONTENT [=[#!/bin/sh
set -e
if [ "$1" = configure ] && command -v py3compile >/dev/null 2>&1; then
	py3compile -p orvid-kelbo
fi
]=])
file(CONFIGURE OUTPUT ${kelbo_deb_scripts}/prerm @ONLY CONTENT [=[#!/bin/sh
set -e
if command -v py3clean >/dev/null 2>&1; then
	py3clean -p orvid-kelbo
else
	rm -rf @CPACK_PACKAGING_INSTALL_PREFIX@/@KELBO_INSTALL_PYTHON_DIR@/__pycache__
fi
]=])
file(CHMOD ${kelbo_deb_scripts}/postinst ${kelbo_deb_scripts}/prerm
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${kelbo_deb_scripts}/postinst ${kelbo_deb_scripts}/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
