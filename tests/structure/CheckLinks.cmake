# Fails when a target's links reach a library it must not link.
#   -DTARGET=...  the target
#   -DFOUND=...   the forbidden libraries its links reach, comma-separated
cmake_minimum_required(VERSION 3.25)
if(FOUND)
  message(FATAL_ERROR "${TARGET} links ${FOUND}, which it must not")
endif()
message(STATUS "${TARGET} links none of the libraries it must not")
