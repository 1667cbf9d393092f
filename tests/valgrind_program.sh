#!/bin/sh
# Stands in for the program in a scenario: runs it under memcheck. A leak or a bad memory
# access is reported on standard error, which a scenario expects empty, and the run exits
# with 97. DRUMBELEK_PROGRAM is the program; VALGRIND_LEAK_KINDS, when set, narrows which
# kinds of unreleased memory count (all of them by default).
kinds=${VALGRIND_LEAK_KINDS:-all}
exec valgrind --quiet --error-exitcode=97 --leak-check=full \
  --errors-for-leak-kinds="$kinds" --show-leak-kinds="$kinds" "$DRUMBELEK_PROGRAM"
