#!/bin/sh
# Stands in for the program in a scenario: runs it under memcheck. A leak or a bad memory
# access is reported on standard error, which a scenario expects empty, and the run exits
# with 97. DRUMBELEK_PROGRAM is the program. The run's objects are left to the end of the
# process, so memory that is still reachable then is no leak: only memory that nothing
# points to counts.
kinds=definite,indirect,possible
exec valgrind --quiet --error-exitcode=97 --leak-check=full \
  --errors-for-leak-kinds="$kinds" --show-leak-kinds="$kinds" "$DRUMBELEK_PROGRAM" "$@"
