#!/usr/bin/env bash
# The summary that ends `make test`: each part's counts, as tests/run_suite.sh and
# fuzz/run.sh leave them in BUILD_DIR/test-counts ("NAME PASSED FAILED SKIPPED", then lines
# to show under it), and a last line that adds them up, "total: N passed, N failed,
# N skipped". A part that left no counts did not run (its build failed) and counts as failed.
# Exits non-zero when anything failed.
# Usage: tests/summary.sh forget BUILD_DIR...   (before the parts run)
#        tests/summary.sh START_SECONDS BUILD_DIR...
set -euo pipefail
if [ "$1" = forget ]; then
  shift
  for dir in "$@"; do rm -f "$dir/test-counts"; done
  exit 0
fi
start=$1
shift

seconds=$(($(date +%s) - start))
echo
echo "Summary of make test, after $((seconds / 60)) min $((seconds % 60)) s:"
all_passed=0 all_failed=0 all_skipped=0
for dir in "$@"; do
  if [ ! -f "$dir/test-counts" ]; then
    echo "  $dir: did not run"
    all_failed=$((all_failed + 1))
    continue
  fi
  {
    read -r name passed failed skipped
    printf '  %-6s %5d passed, %d failed, %d skipped\n' "$name:" "$passed" "$failed" "$skipped"
    while IFS= read -r line; do echo "  $line"; done
  } <"$dir/test-counts"
  all_passed=$((all_passed + passed))
  all_failed=$((all_failed + failed))
  all_skipped=$((all_skipped + skipped))
done
echo "total: $all_passed passed, $all_failed failed, $all_skipped skipped"
[ "$all_failed" -eq 0 ]
