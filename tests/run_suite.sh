#!/usr/bin/env bash
# Runs the tests of one build with ctest and prints them to be read: a line per finished test
# that fits 100 columns (a long name shortened in its middle), a skipped test's reason on its
# line, a failed test's output after its line, and at the end the counts, as
# "NAME: N passed, N failed, N skipped", which BUILD_DIR/test-counts keeps for the summary of
# `make test` (tests/summary.sh). Exits with ctest's status. CTEST names another ctest.
# Usage: tests/run_suite.sh BUILD_DIR NAME [CTEST_ARG...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build_dir=$1
name=$2
shift 2

counts=$build_dir/test-counts
rm -f "$counts"
set +e
# A GoogleTest test leaves its report, with the message of a skip, in test-reports/.
(cd "$build_dir" && "${CTEST:-ctest}" --output-on-failure "$@" 2>&1) |
  awk -v suite="$name" -v reports="$build_dir/test-reports" -v counts="$counts" \
    -v output_log="$build_dir/Testing/Temporary/LastTest.log" -f "$here/ctest_lines.awk"
statuses=("${PIPESTATUS[@]}")
set -e
status=${statuses[0]}
if [ "${statuses[1]}" -ne 0 ]; then status=${statuses[1]}; fi
# ctest can fail where no test did (a test that could not be started, a bad argument).
read -r _ passed failed skipped <"$counts"
if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
  echo "$name: ctest itself failed (status $status)"
  printf '%s %d 1 %d\n  failed: ctest itself (status %d)\n' "$name" "$passed" "$skipped" \
    "$status" >"$counts"
fi
exit "$status"
