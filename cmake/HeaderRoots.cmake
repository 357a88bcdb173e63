# Include paths that decide what a target may see.
#
# Every include names its header from the source root ("runtime/String.h").
# Giving a target the whole source root as include path would let it reach
# every folder, so each folder is exposed through a directory of its own in
# the build tree that holds only a link named after the folder.  A target that
# links a folder's target gets that folder's root, and nothing else of the
# tree; an include of any other folder fails to compile.

set(KELBO_HEADER_ROOTS ${CMAKE_BINARY_DIR}/header-roots)

# kelbo_expose_folder(TARGET SCOPE FOLDER): users of TARGET (per SCOPE:
# PUBLIC, PRIVATE or INTERFACE) may include "FOLDER/...".  FOLDER is relative
# to the source root and may be nested ("tools/kelbo2").
function(kelbo_expose_folder target scope folder)
  string(REPLACE "/" "_" root_name "${folder}")
  set(root ${KELBO_HEADER_ROOTS}/${root_name})
  _kelbo_link_into_root(${root} ${folder} ${CMAKE_SOURCE_DIR}/${folder})
  target_include_directories(${target} ${scope} ${root})
endfunction()

# kelbo_expose_file(TARGET SCOPE ROOT_NAME PATH_IN_ROOT SOURCE_FILE): users of
# TARGET may include "PATH_IN_ROOT", which is SOURCE_FILE, and nothing else
# of its folder.
function(kelbo_expose_file target scope root_name path_in_root source_file)
  set(root ${KELBO_HEADER_ROOTS}/${root_name})
  _kelbo_link_into_root(${root} ${path_in_root} ${source_file})
  target_include_directories(${target} ${scope} ${root})
endfunction()

function(_kelbo_link_into_root root path_in_root source)
  set(link ${root}/${path_in_root})
  if(NOT IS_SYMLINK ${link})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source} ${link} SYMBOLIC)
  endif()
endfunction()
