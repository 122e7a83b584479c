# For the checks of the configuration's own messages (check_*.cmake).
#
#   rastersnap_configure(OUTCOME ARGUMENT...)
#     runs `cmake ARGUMENT...` and sets OUTCOME to "ok" when it succeeded,
#     else to the text of its one error, lines joined as CMake wraps them
#     (any run of spaces and line ends is one space), or to "errors: ..."
#     with the whole output when it gave more than one or none.
function(rastersnap_configure outcome)
  execute_process(COMMAND ${CMAKE_COMMAND} ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT failed)
    set(${outcome} ok PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCHALL "CMake Error" errors "${out}")
  list(LENGTH errors count)
  # The error's own lines are indented by two spaces.
  if(count EQUAL 1 AND out MATCHES "CMake Error at [^\n]*:\n((  [^\n]*\n)+)")
    string(REGEX REPLACE "[ \n]+" " " text "${CMAKE_MATCH_1}")
    string(STRIP "${text}" text)
    set(${outcome} "${text}" PARENT_SCOPE)
  else()
    set(${outcome} "errors: ${out}" PARENT_SCOPE)
  endif()
endfunction()
