# shellcheck shell=bash
# The variables set here are read, and those read here are set, by the scripts that source it.
# shellcheck disable=SC2034,SC2154
# What the benchmark scripts share: the build, the work directory, the process timer's samples
# and their medians. Sourced by run.sh and owner.sh, which set `root` (the source tree),
# `timeout_s` and `jobs` first.

# build_everything TARGET GIVEN: the program under test in `program`, and the tools' directory in
# `tools`. A program GIVEN from outside is timed as it is, and the tools are built on their own,
# so a tree whose program does not build can still be used; else TARGET is built here in Release
# from this tree.
build_everything() {
  local target=$1 given=$2
  if [[ -n $given ]]; then
    program=$(command -v "$given" || true)
    [[ -n $program ]] || { echo "${0##*/}: program not found: $given" >&2; exit 2; }
    cmake -S "$root/bench" -B "$root/build-bench-tools" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$root/build-bench-tools" -j "$jobs" >/dev/null
    tools=$root/build-bench-tools
  else
    cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DDRUMBELEK_WERROR=ON \
      -DDRUMBELEK_BENCH=ON -DDRUMBELEK_TESTS=OFF >/dev/null
    cmake --build "$root/build-bench" -j "$jobs" >/dev/null
    program=$root/build-bench/$target
    tools=$root/build-bench/bench
  fi
}

make_workdir() {
  work=$(mktemp -d "${BENCH_TMPDIR:-${TMPDIR:-/tmp}}/drumbelek-bench.XXXXXX")
  if [[ ${BENCH_KEEP:-0} == 1 ]]; then
    trap 'echo "shops kept in $work"' EXIT
  else
    trap 'rm -rf "$work"' EXIT
  fi
}

# info SHOP KEY: a figure that the generator (or the script) noted for SHOP.
info() {
  sed -n "s/^$2=//p" "$work/$1.info"
}

median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'
}

# Samples of every figure, per KEY, as space-separated lists. A span is the time from the text
# of --since to the text of --until; the lock figures are there for a measurement with --lock.
declare -A wall_samples rss_samples user_samples system_samples until_samples span_samples \
  lock_samples longest_samples

# measure_once KEY PREPARE CHECK MEASURE_ARGS...: runs the process timer once, after the
# command PREPARE and followed by the command CHECK with the exit status, and adds its
# figures to the samples of KEY. No subshell, so that what CHECK notes is kept.
measure_once() {
  local key=$1 prepare=$2 check=$3 wall rss status user system until since lock longest
  shift 3
  $prepare
  read -r wall rss status user system until since lock longest \
    < <("$tools/measure" --timeout "$timeout_s" "$@")
  $check "$status"
  wall_samples[$key]+=" $wall"
  rss_samples[$key]+=" $rss"
  user_samples[$key]+=" $user"
  system_samples[$key]+=" $system"
  until_samples[$key]+=" $until"
  span_samples[$key]+=" $(awk -v u="$until" -v s="$since" 'BEGIN { print u - s }')"
  if [[ -n $lock ]]; then
    lock_samples[$key]+=" $lock"
    longest_samples[$key]+=" $longest"
  fi
}

# fresh_copy SHOP: the programs rewrite their files, so every run starts from the generated ones.
# The sync lets the disk catch up first, so that no run waits on an earlier one's writes.
fresh_copy() {
  rm -rf "$work/run"
  cp -r "$work/$1" "$work/run"
  sync
}

declare -A wall rss user_cpu system_cpu until_text span lock_held longest_hold

# record KEY: keeps the medians of the samples of KEY.
record() {
  # The sample lists are split into words on purpose.
  # shellcheck disable=SC2086
  {
    wall[$1]=$(median ${wall_samples[$1]})
    rss[$1]=$(median ${rss_samples[$1]})
    user_cpu[$1]=$(median ${user_samples[$1]})
    system_cpu[$1]=$(median ${system_samples[$1]})
    until_text[$1]=$(median ${until_samples[$1]})
    span[$1]=$(median ${span_samples[$1]})
    lock_held[$1]=$(median ${lock_samples[$1]:-})
    longest_hold[$1]=$(median ${longest_samples[$1]:-})
  }
}
