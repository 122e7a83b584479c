# cmake -DREADELF=... -DBINARY=... [-DSAME_AS=...] -P check_static.cmake:
# BINARY is linked static (no program interpreter, no dynamic segment), and
# is the same bytes as SAME_AS when that is given.
execute_process(COMMAND ${READELF} -lW ${BINARY} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READELF} -lW ${BINARY} failed")
endif()
if(headers MATCHES "INTERP|DYNAMIC")
  string(REGEX MATCH "Requesting program interpreter: [^]]*" interpreter "${headers}")
  message(FATAL_ERROR "${BINARY} is not linked static: ${interpreter}")
endif()
if(SAME_AS)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BINARY} ${SAME_AS} RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${BINARY} and ${SAME_AS} are not the same bytes")
  endif()
endif()
message(STATUS "${BINARY}: static${SAME_AS_NOTE}")
