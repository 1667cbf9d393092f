#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time, all at once, each on its own copy
# of the seed corpus inside the build directory, so the repository's corpus is only read.
# Fails when any target finds a crash, a leak, a hang or a broken property; the input that did
# it is kept in BUILD_DIR/fuzz-artifacts/<target>/, to be added to fuzz/regressions/<target>/.
# Each target counts as a test in BUILD_DIR/test-counts, for the summary of `make test`
# (tests/summary.sh), with its number of runs.
# Usage: fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET]
set -euo pipefail
fuzz_dir=$(cd "$(dirname "$0")" && pwd)
build_dir=$(cd "$1" && pwd)
seconds=${2:-60}
targets=(users_file catalogue_file orders_file dialogue)

# Paths are absolute: the dialogue target works in a directory of its own. A single input may
# take long, since every login hashes a password; the dialogue's inputs are kept short so that
# the logins one input can hold stay well within that time.
run_target() {
  local target=$1
  local corpus=$build_dir/fuzz-corpus/$target
  local artifacts=$build_dir/fuzz-artifacts/$target
  local inputs=("$corpus")
  mkdir -p "$corpus" "$artifacts"
  cp -r "$fuzz_dir/corpus/$target/." "$corpus/"
  if [ -d "$fuzz_dir/regressions/$target" ]; then inputs+=("$fuzz_dir/regressions/$target"); fi
  local options=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096
    -dict="$fuzz_dir/dict/$target.dict" -artifact_prefix="$artifacts/" -print_final_stats=1)
  if [ "$target" = dialogue ]; then options+=(-max_len=1024); fi
  UBSAN_OPTIONS=print_stacktrace=1 "$build_dir/fuzz/fuzz_$target" "${options[@]}" "${inputs[@]}"
}

# The engine ends without running destructors, so the dialogue's scratch directories are
# made where the next run clears them.
export TMPDIR=$build_dir/fuzz-tmp
rm -rf "$TMPDIR"
mkdir -p "$build_dir/fuzz-logs" "$TMPDIR"
pids=()
for target in "${targets[@]}"; do
  run_target "$target" >"$build_dir/fuzz-logs/$target.log" 2>&1 &
  pids+=($!)
done

status=0
passed=0
results=()
for i in "${!targets[@]}"; do
  target=${targets[i]}
  log=$build_dir/fuzz-logs/$target.log
  if wait "${pids[i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    results+=("$target: no failure in ${runs:-?} runs")
    passed=$((passed + 1))
  else
    results+=("$target: FAILED (log: $log)")
    grep -E -A 30 '^==[0-9]+==|Property broken|^SUMMARY|libFuzzer: ' "$log" | head -n 60 || tail -n 40 "$log"
    status=1
  fi
  echo "fuzz ${results[-1]}"
done
{
  echo "fuzz $passed $((${#targets[@]} - passed)) 0"
  for result in "${results[@]}"; do echo "  $result"; done
} >"$build_dir/test-counts"
echo "fuzz: $passed passed, $((${#targets[@]} - passed)) failed"
exit $status
