cmake_minimum_required(VERSION 3.25)
# Writes the sample plant, runs examples/host.c's program on it and checks
# that it walked the whole tree (every node and tag the generator reports)
# and read every tag, with float and text values among them.
#   -DGENERATOR=... -DHOST=... -DPLUGIN=... -DDATABASE=...
#   -DEMULATOR=...   optional: what runs the programs (Wine, for a Windows
#                    build), its words separated by '|'; PLUGIN and DATABASE
#                    are then given in the programs' own form
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${GENERATOR} --out ${DATABASE} OUTPUT_VARIABLE written RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT written MATCHES ": ([0-9]+) nodes, ([0-9]+) tags")
  message(FATAL_ERROR "the generator failed (${rc}): ${written}")
endif()
set(nodes ${CMAKE_MATCH_1})
set(tags ${CMAKE_MATCH_2})

execute_process(COMMAND ${emulator} ${HOST} ${PLUGIN} "Database=${DATABASE}"
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "host ended with ${rc}: ${err}")
endif()
# A Windows program ends its lines with CR LF.
string(REPLACE "\r\n" "\n" out "${out}")
string(REGEX MATCHALL "[^\n]*\n" lines "${out}")
set(node_lines 0)
set(tag_lines 0)
set(floats 0)
set(texts 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^ *[^ ].*/\n$")
    math(EXPR node_lines "${node_lines} + 1")
  elseif(line MATCHES "^ +[^ ].* = (.*)\n$")
    math(EXPR tag_lines "${tag_lines} + 1")
    set(value "${CMAKE_MATCH_1}")
    if(value MATCHES "^-?[0-9.]+(e[-+][0-9]+)?$")
      math(EXPR floats "${floats} + 1")
    elseif(value MATCHES "^\".*\"$")
      math(EXPR texts "${texts} + 1")
    elseif(NOT value STREQUAL "null")
      message(FATAL_ERROR "unexpected value line: ${line}")
    endif()
  else()
    message(FATAL_ERROR "unexpected line: ${line}")
  endif()
endforeach()
if(NOT node_lines EQUAL nodes OR NOT tag_lines EQUAL tags OR floats EQUAL 0 OR texts EQUAL 0)
  message(FATAL_ERROR "host showed ${node_lines} of ${nodes} nodes and ${tag_lines} of ${tags} tags, "
                      "${floats} floats and ${texts} texts:\n${out}")
endif()
message(STATUS "${nodes} nodes, ${tags} tags: ${floats} floats, ${texts} texts")
