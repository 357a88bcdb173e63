cmake_minimum_required(VERSION 3.25)
# Makes the Windows ZIP with CPack and checks what it holds:
#   -DCPACK=...  -DBUILD=...  -DOUT=...  -DNAME=<archive name without .zip>
#   -DVERSION=<the project's version>  -DWINDRES=<the toolchain's windres>
#   -DCC=<the toolchain's C compiler>  -DEMULATOR=<what runs its programs,
#   words separated by '|'>  -DSERVER_BACKEND=1 when the module has the
#   server backend (and the folder kelbo-load.exe)
# The ZIP must hold the plug-in folder, the header, examples/host.c, the
# scenario samples and README-Windows.txt, nothing else; every program and
# DLL must carry a version resource naming the product, this version and the
# file; the README must end its lines with CR LF; and host.c, built from the
# unpacked ZIP alone, must read a scenario of the ZIP through its plug-in.
# A zip of an earlier run must not pass for this one.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CPACK} -G ZIP -B ${OUT} WORKING_DIRECTORY ${BUILD}
                RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${output}")
endif()
set(zip ${OUT}/${NAME}.zip)
if(NOT EXISTS ${zip})
  message(FATAL_ERROR "cpack wrote no ${zip}:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zip} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot read ${zip}")
endif()
string(REGEX MATCHALL "[^\n]+" entries "${listing}")
list(FILTER entries EXCLUDE REGEX "/$")
list(SORT entries)
set(binaries kelbo-generate-plant.exe kelbo2.exe OrvidAccess.Adapter.dll OrvidAccess.Config.exe
             OrvidAccess.Kelbo.dll OrvidAccess.Runtime.dll)
if(SERVER_BACKEND)
  list(APPEND binaries kelbo-load.exe)
endif()
set(expected "")
foreach(file ${binaries} README-Windows.txt kelbo2.h examples/host.c
             scenarios/README.md scenarios/healthy.json scenarios/faults.json)
  list(APPEND expected ${NAME}/${file})
endforeach()
list(SORT expected)
if(NOT entries STREQUAL expected)
  message(FATAL_ERROR "${zip} holds\n  ${entries}\nnot\n  ${expected}")
endif()

set(unpacked ${OUT}/unpacked)
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${zip}")
endif()
set(folder ${unpacked}/${NAME})

# The version resource as windres reads it back from each file.
string(REPLACE "." ", " version_commas "${VERSION}")
foreach(file IN LISTS binaries)
  execute_process(COMMAND ${WINDRES} -i ${folder}/${file} -O rc
                  OUTPUT_VARIABLE rc_text ERROR_VARIABLE rc_error RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "windres cannot read the resources of ${file}: ${rc_error}")
  endif()
  if(file MATCHES "\\.exe$")
    set(type 0x1)  # VFT_APP
  else()
    set(type 0x2)  # VFT_DLL
  endif()
  string(REGEX REPLACE "\\.(exe|dll)$" "" base "${file}")
  foreach(line
      " FILEVERSION ${version_commas}\n" " PRODUCTVERSION ${version_commas}\n" " FILETYPE ${type}\n"
      "VALUE \"FileVersion\", \"${VERSION}\"" "VALUE \"ProductVersion\", \"${VERSION}\""
      "VALUE \"ProductName\", \"OrvidAccess.Kelbo\"" "VALUE \"OriginalFilename\", \"${file}\""
      "VALUE \"InternalName\", \"${base}\"")
    string(FIND "${rc_text}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the version resource of ${file} lacks '${line}':\n${rc_text}")
    endif()
  endforeach()
  if(NOT rc_text MATCHES "VALUE \"FileDescription\", \"([^\"]+)\"")
    message(FATAL_ERROR "the version resource of ${file} describes nothing:\n${rc_text}")
  endif()
  message(STATUS "${file}: ${VERSION}, ${CMAKE_MATCH_1}")
endforeach()

# Every line of the README ends with CR LF: no LF without its CR, and no CR
# alone.
file(READ ${folder}/README-Windows.txt readme HEX)
# Each byte as " xx", so that a pattern matches whole bytes only.
string(REGEX REPLACE "(..)" " \\1" readme "${readme}")
string(REGEX MATCHALL " 0d 0a" crlf "${readme}")
string(REGEX MATCHALL " 0[ad]" line_ends "${readme}")
list(LENGTH crlf pairs)
list(LENGTH line_ends line_bytes)
math(EXPR lone "${line_bytes} - 2 * ${pairs}")
if(pairs EQUAL 0 OR NOT lone EQUAL 0)
  message(FATAL_ERROR "README-Windows.txt has ${pairs} lines that end with CR LF and ${lone} bare CR or LF")
endif()
file(READ ${folder}/README-Windows.txt readme_text)
if(readme_text MATCHES "@[A-Z_]+@")
  message(FATAL_ERROR "README-Windows.txt holds a placeholder: ${CMAKE_MATCH_0}")
endif()
message(STATUS "README-Windows.txt: ${pairs} lines, each ending with CR LF")

# host.c from the ZIP alone, as the README says to build it.
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${CC} -std=c99 -Wall -Wextra -pedantic -Werror -I. examples/host.c -o ${OUT}/host.exe
                WORKING_DIRECTORY ${folder} RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "examples/host.c does not build from the unpacked ZIP:\n${output}")
endif()
string(REPLACE "/" "\\" windows_folder "Z:${folder}")
execute_process(COMMAND ${emulator} ${OUT}/host.exe "${windows_folder}\\OrvidAccess.Kelbo.dll"
                        "Backend=Scenario;File=${windows_folder}\\scenarios\\healthy.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(REGEX MATCHALL " = " values "${out}")
list(LENGTH values read)
if(NOT rc EQUAL 0 OR read EQUAL 0)
  message(FATAL_ERROR "host.c read ${read} tags of scenarios/healthy.json through the unpacked plug-in "
                      "(exit code ${rc}):\n${out}${err}")
endif()
message(STATUS "host.c, built from the ZIP, read ${read} tags of scenarios/healthy.json through its plug-in")
message(STATUS "${zip}: ${entries}")
