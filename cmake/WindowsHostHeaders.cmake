# Header-only libraries for a Windows cross build, taken from the build
# machine's Debian packages: MinGW has no copy of its own, and a header-only
# library is the same for every target.  Only the library's own folder is put
# on the include path (through a folder that holds just a link to it), never
# /usr/include, whose C headers are the build machine's, not the target's.
#
# nlohmann_json (Debian: nlohmann-json3-dev): find_package(nlohmann_json)
# finds a config written here, which gives nlohmann_json::nlohmann_json.
set(kelbo_json_headers /usr/include/nlohmann)
set(kelbo_json_version_file /usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake)
if(EXISTS ${kelbo_json_headers}/json.hpp AND EXISTS ${kelbo_json_version_file})
  set(kelbo_json_root ${CMAKE_BINARY_DIR}/windows-host-headers/nlohmann_json)
  set(kelbo_json_config ${CMAKE_BINARY_DIR}/windows-host-packages/nlohmann_json)
  file(MAKE_DIRECTORY ${kelbo_json_root} ${kelbo_json_config})
  if(NOT IS_SYMLINK ${kelbo_json_root}/nlohmann)
    file(CREATE_LINK ${kelbo_json_headers} ${kelbo_json_root}/nlohmann SYMBOLIC)
  endif()
  file(WRITE ${kelbo_json_config}/nlohmann_jsonConfigVersion.cmake "include(${kelbo_json_version_file})\n")
  file(WRITE ${kelbo_json_config}/nlohmann_jsonConfig.cmake
"if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${kelbo_json_root})
endif()
")
  set(nlohmann_json_DIR ${kelbo_json_config} CACHE PATH "nlohmann_json for the Windows build" FORCE)
endif()
