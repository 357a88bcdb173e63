cmake_minimum_required(VERSION 3.25)
# Checks a Windows DLL from its headers, on the build machine:
#   -DOBJDUMP=...       the target's objdump
#   -DDLL=...           the file to check
#   -DEXPECTED=...      optional: a file listing exactly the names it must export
#   -DALLOWED=a;b;...   the DLLs beside it that it may import from, besides the
#                       system's own
# Names are compared as they stand in the export table: an undecorated C name
# matches only itself.
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()
string(REGEX MATCHALL "[^\n]*\n" lines "${dump}")

set(exports "")
set(imports "")
set(in_names FALSE)
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line MATCHES "^DLL Name: (.+)$")
    list(APPEND imports "${CMAKE_MATCH_1}")
  elseif(line STREQUAL "[Ordinal/Name Pointer] Table")
    set(in_names TRUE)
  elseif(in_names)
    if(line MATCHES "^\\[ *[0-9]+\\] (.+)$")
      list(APPEND exports "${CMAKE_MATCH_1}")
    else()
      set(in_names FALSE)
    endif()
  endif()
endforeach()

set(failures "")
if(DEFINED EXPECTED)
  include(${CMAKE_CURRENT_LIST_DIR}/CompareNames.cmake)
  kelbo_compare_names("${exports}" ${EXPECTED} difference)
  string(APPEND failures "${difference}")
endif()

# What every Windows system has; nothing of the compiler's runtime.  Secur32
# (SSPI) and Wldap32 are Windows' own authentication and LDAP clients, which
# libpq uses.
set(system_dlls kernel32.dll ntdll.dll msvcrt.dll user32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll
    ws2_32.dll bcrypt.dll secur32.dll wldap32.dll)
string(TOLOWER "${ALLOWED}" allowed)
foreach(import IN LISTS imports)
  string(TOLOWER "${import}" name)
  if(NOT name IN_LIST system_dlls AND NOT name IN_LIST allowed AND NOT name MATCHES "^api-ms-win-")
    string(APPEND failures "\n  imports from ${import}, which is neither a system DLL nor beside it")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${DLL}:${failures}")
endif()
list(LENGTH exports count)
message(STATUS "${count} exports; imports from: ${imports}")
