cmake_minimum_required(VERSION 3.25)
# Writes the header that gives the plug-in's identity its build instant:
#   -DOUTPUT=file     the header to write
#   -DFIXED_EPOCH=N   optional: a fixed instant in seconds since the Unix epoch
#                     (SOURCE_DATE_EPOCH at configure time), for a
#                     reproducible build; without it, the moment this runs
# The build runs this only when a source of the plug-in has changed, so an
# unchanged tree keeps its instant and builds nothing.  The file is rewritten
# only when its text changes, so a fixed instant never recompiles anything.
if(FIXED_EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} "${FIXED_EPOCH}")
else()
  unset(ENV{SOURCE_DATE_EPOCH})
endif()
string(TIMESTAMP epoch "%s" UTC)
# The text the identity must read, formatted here independently of the
# plug-in's own formatting, for the tests to compare with.
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
string(TIMESTAMP stamp "%b %d %Y %H:%M:%S" UTC)
string(REGEX REPLACE "^([A-Za-z]+) 0" "\\1  " stamp "${stamp}")
file(CONFIGURE OUTPUT "${OUTPUT}" @ONLY CONTENT [=[
// Generated at build time by cmake/BuildInstant.cmake.
#pragma once

#define KELBO_BUILD_EPOCH @epoch@LL
#define KELBO_BUILD_IDENTITY_TEXT "Orvid Access Kelbo (@stamp@)"
]=])
