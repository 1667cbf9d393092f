# Runs tests/run_suite.sh on the suite of this directory's CMakeLists.txt and checks what it
# prints: result lines of at most 100 columns, the skip's reason on its line, the failure's
# output, and the counts as the last line, also in test-counts; and a failing status.
# Arguments: SCRIPT (run_suite.sh), SOURCE (this directory), WORK (a scratch directory).
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} OUTPUT_QUIET
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the suite could not be configured")
endif()
execute_process(COMMAND ${SCRIPT} ${WORK} selftest OUTPUT_VARIABLE output ERROR_VARIABLE output
  RESULT_VARIABLE status)
message("${output}")
if(status EQUAL 0)
  message(FATAL_ERROR "run_suite.sh ended with 0 after a failed test")
endif()
string(REPLACE "\n" ";" lines "${output}")
foreach(line IN LISTS lines)
  string(LENGTH "${line}" length)
  if(line MATCHES "^ *[0-9]+/[0-9]+ " AND length GREATER 100)
    message(FATAL_ERROR "a result line of ${length} columns: ${line}")
  endif()
endforeach()
foreach(expected
    "Passed .* passes_under_a_name_long_enough[^\n]*[.][.][.][^\n]*_and_longer/Case1\n"
    "[*][*][*]Failed .* fails\n[^\n]*what the failing test said"
    "Skipped .* skips: a \"reason\" & more\n"
    "\nselftest: 1 passed, 1 failed, 1 skipped\n$")
  if(NOT output MATCHES "${expected}")
    message(FATAL_ERROR "not printed: ${expected}")
  endif()
endforeach()
file(STRINGS ${WORK}/test-counts counts LIMIT_COUNT 1)
if(NOT counts STREQUAL "selftest 1 1 1")
  message(FATAL_ERROR "test-counts: ${counts}")
endif()
file(REMOVE_RECURSE ${WORK})
