# kelbo_version_resource(TARGET DESCRIPTION): on Windows, TARGET's file gets a
# version resource (platform/windows/VersionInfo.rc.in) with the project's
# version as file and product version, the product's name and DESCRIPTION,
# so that the file's properties say what it is and which release it belongs
# to.  Elsewhere it does nothing.
set(KELBO_VERSION_RESOURCE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/../platform/windows/VersionInfo.rc.in)

function(kelbo_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(KELBO_RC_FILE_TYPE VFT_APP)
  elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    set(KELBO_RC_FILE_TYPE VFT_DLL)
  else()
    message(FATAL_ERROR "kelbo_version_resource: ${target} is no program or DLL")
  endif()
  # Windows takes four numbers; a version of fewer is padded with zeros.
  string(REPLACE "." ";" numbers "${PROJECT_VERSION}")
  list(LENGTH numbers count)
  while(count LESS 4)
    list(APPEND numbers 0)
    math(EXPR count "${count} + 1")
  endwhile()
  string(REPLACE ";" "," KELBO_RC_VERSION_COMMAS "${numbers}")
  set(KELBO_RC_VERSION ${PROJECT_VERSION})
  set(KELBO_RC_PRODUCT "OrvidAccess.Kelbo")
  set(KELBO_RC_DESCRIPTION "${description}")
  # The file's name is known only when the build is generated.
  set(KELBO_RC_FILE_NAME "$<TARGET_FILE_NAME:${target}>")
  set(KELBO_RC_INTERNAL_NAME "$<TARGET_FILE_BASE_NAME:${target}>")
  set(dir ${CMAKE_BINARY_DIR}/version-resources)
  configure_file(${KELBO_VERSION_RESOURCE_TEMPLATE} ${dir}/${target}.rc.in @ONLY)
  file(GENERATE OUTPUT ${dir}/${target}.rc INPUT ${dir}/${target}.rc.in)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
endfunction()
