# Fails when a source file includes a header by a path that climbs with ./ or
# ../: such an include reaches past the include paths that decide what a
# folder may see.
#   -DSOURCE_DIR=...   the root of the tree to check
cmake_minimum_required(VERSION 3.25)
set(folders access adapter bench examples interface lifecycle model platform python reads runtime tests tools values)
set(offenders "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.hpp ${SOURCE_DIR}/${folder}/*.c
       ${SOURCE_DIR}/${folder}/*.cc ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"\\.\\.?/")
    foreach(line IN LISTS lines)
      file(RELATIVE_PATH relative ${SOURCE_DIR} ${file})
      string(APPEND offenders "\n  ${relative}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(offenders)
  message(FATAL_ERROR "includes must name their header from the source root:${offenders}")
endif()
