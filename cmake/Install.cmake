# What `cmake --install` lays out, and the packages CPack makes of it:
#   lib/orvid-kelbo/   the plug-in folder, kept whole: the plug-in, the runtime
#                      library, the access library module and the
#                      configuration tool, which find each other through
#                      $ORIGIN
#   bin/               kelbo2, kelbo-generate-plant and, with the PostgreSQL
#                      backend, kelbo-load
#   include/           kelbo2.h
#   lib/cmake/Kelbo2/  find_package(Kelbo2 CONFIG): Kelbo2::headers and
#                      Kelbo2_PLUGIN_DIR, the plug-in folder's path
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
foreach(tool kelbo-generate-plant kelbo-load)
  if(TARGET ${tool})
    list(APPEND kelbo_tool_targets ${tool})
    # The generator and the loader use the runtime library from the plug-in folder.
    set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/../${KELBO_INSTALL_PLUGIN_DIR}")
  endif()
endforeach()
install(TARGETS ${kelbo_tool_targets} RUNTIME DESTINATION bin)

install(FILES ${CMAKE_SOURCE_DIR}/interface/kelbo2.h DESTINATION include)
install(FILES ${CMAKE_SOURCE_DIR}/examples/host.c DESTINATION share/doc/orvid-kelbo/examples)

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
include(CPack)
