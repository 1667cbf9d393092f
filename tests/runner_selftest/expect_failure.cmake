# Passes when the runner rejects SCENARIO with status 1 and a report that contains the text of
# SCENARIO/expected_report: failing for some other reason (a crash, a broken scenario) is a fault.
execute_process(
  COMMAND ${RUNNER} ${PROGRAM} ${SCENARIO}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE report
  ERROR_VARIABLE report)
file(READ ${SCENARIO}/expected_report wanted)
string(STRIP "${wanted}" wanted)
message("${report}")
if(NOT status STREQUAL "1")
  message(FATAL_ERROR "the runner ended with ${status}, not 1")
endif()
string(FIND "${report}" "${wanted}" found)
if(found EQUAL -1)
  message(FATAL_ERROR "the report lacks: ${wanted}")
endif()
