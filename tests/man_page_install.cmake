# Installs the manual pages into a scratch prefix, checks that SOURCE lands in man1 unchanged and,
# when groff is there, that groff formats it without a warning.
# Arguments: BUILD_DIR, SOURCE (the page), PREFIX (scratch), MANDIR, GROFF (may be empty).
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --component man
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
get_filename_component(page ${SOURCE} NAME)
set(installed ${PREFIX}/${MANDIR}/man1/${page})
if(NOT EXISTS ${installed})
  message(FATAL_ERROR "not installed: ${installed}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SOURCE} ${installed} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "the installed page differs from ${SOURCE}")
endif()
if(GROFF)
  execute_process(COMMAND ${GROFF} -man -Tascii -ww -z ${installed}
    RESULT_VARIABLE status ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff: ${status}\n${warnings}")
  endif()
endif()
file(REMOVE_RECURSE ${PREFIX})
