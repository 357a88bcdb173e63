# kelbo_windows_delay_load_runtime(TARGET): TARGET imports the runtime library
# lazily and loads it from its own folder before the first call into it
# (platform/windows/plugin/RuntimeBesidePlugin.cpp), so that a host can load
# TARGET with a plain LoadLibraryW of its full path from any folder.
#
# The runtime's link writes a .def file of its exports; dlltool makes a
# delay-import library from it, which TARGET links in place of the ordinary
# import library.
function(kelbo_windows_delay_load_runtime target)
  if(NOT WIN32)
    return()
  endif()
  set(dir ${CMAKE_BINARY_DIR}/runtime-delay)
  set(def ${dir}/OrvidAccess.Runtime.def)
  set(delaylib ${dir}/libOrvidAccess.Runtime.delay.a)
  file(MAKE_DIRECTORY ${dir})
  target_link_options(orvid_runtime PRIVATE -Wl,--output-def,${def})
  find_program(KELBO_DLLTOOL NAMES ${CMAKE_DLLTOOL} x86_64-w64-mingw32-dlltool REQUIRED)
  add_custom_command(OUTPUT ${delaylib}
    COMMAND ${KELBO_DLLTOOL} --input-def ${def} --dllname $<TARGET_FILE_NAME:orvid_runtime>
            --output-delaylib ${delaylib}
    DEPENDS orvid_runtime
    COMMENT "Making the delay-import library of the runtime"
    VERBATIM)
  add_custom_target(orvid_runtime_delaylib DEPENDS ${delaylib})

  get_target_property(libraries ${target} LINK_LIBRARIES)
  list(REMOVE_ITEM libraries orvid_runtime)
  set_target_properties(${target} PROPERTIES LINK_LIBRARIES "${libraries}")
  target_link_libraries(${target} PRIVATE ${delaylib})
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/windows/plugin/RuntimeBesidePlugin.cpp)
  set_property(SOURCE ${PROJECT_SOURCE_DIR}/platform/windows/plugin/RuntimeBesidePlugin.cpp TARGET_DIRECTORY ${target}
               APPEND PROPERTY COMPILE_DEFINITIONS "KELBO_DELAYED_RUNTIME=\"$<TARGET_FILE_NAME:orvid_runtime>\"")
  add_dependencies(${target} orvid_runtime_delaylib orvid_runtime)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${delaylib})
endfunction()
