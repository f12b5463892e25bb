# Runs the demo host (DEMO) with ARGS; fails unless it exits with CODE and its
# output (standard output and error) matches every regular expression of MATCH.
execute_process(COMMAND ${DEMO} ${ARGS} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc STREQUAL "${CODE}")
  message(FATAL_ERROR "tarsivel_demo exited with ${rc}, expected ${CODE}")
endif()
foreach(expression IN LISTS MATCH)
  if(NOT "${out}${err}" MATCHES "${expression}")
    message(FATAL_ERROR "the output lacks ${expression}")
  endif()
endforeach()
