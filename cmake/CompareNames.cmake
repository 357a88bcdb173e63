# kelbo_compare_names(ACTUAL_LIST EXPECTED_FILE OUT): sets OUT to a text
# naming what ACTUAL_LIST holds beyond the names listed in EXPECTED_FILE (one
# a line) and what it lacks of them; empty when both hold the same names.
function(kelbo_compare_names actual expected_file out)
  file(STRINGS ${expected_file} expected)
  list(SORT expected)
  set(sorted ${actual})
  list(SORT sorted)
  set(difference "")
  if(NOT sorted STREQUAL expected)
    set(extra ${sorted})
    list(REMOVE_ITEM extra ${expected})
    set(missing ${expected})
    list(REMOVE_ITEM missing ${sorted})
    set(difference "\n  exports not expected: ${extra}\n  exports missing: ${missing}")
  endif()
  set(${out} "${difference}" PARENT_SCOPE)
endfunction()
