#!/usr/bin/env bash
# Times the shop owner's program on the benchmark's 4x shop (the one run.sh generates as its
# largest) and on a large one whose files total about 1 GB, and prints a table of the figures.
#
# The commands timed on every shop, each from a fresh copy of the shop:
#   rendelesek    the open orders listed
#   teljesit ID   one open order marked fulfilled: the open one nearest the middle of the file
#   forgalom      the quantities and values of every catalogue item in the orders
# Each figure is the median of BENCH_REPEAT runs, taken in turns across the commands and the
# shops: wall time, peak memory (max RSS) and peak memory / size of the data files, and how long
# the shop's lock was held in all and at most at one time. A run that ends with a status other
# than 0, prints other than the shop holds, or leaves the files other than they must be is
# reported as broken instead of as figures, and then this script ends with status 1.
#
# Environment:
#   BENCH_OWNER_PROGRAM      owner's program to time (default: built here in Release)
#   BENCH_SCALE              generator scale of run.sh's 1x shop; the 4x shop is 4 times it
#                            (default 1: files of about 103 MB)
#   BENCH_OWNER_LARGE_SCALE  generator scale of the large shop (default 39: about 1 GB)
#   BENCH_OWNER_LARGE        0 leaves the large shop out (it needs about 4 times its size of disk)
#   BENCH_REPEAT             measurements per figure (default 5)
#   BENCH_SEED               generator seed (default 1)
#   BENCH_TIMEOUT            seconds after which one run is killed (default 600)
#   BENCH_TMPDIR             where the shops are generated (default: $TMPDIR, else /tmp)
#   BENCH_KEEP               1 keeps the generated shops and prints where they are
#   BENCH_JOBS               parallel jobs of the build (default: one per CPU)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
scale=${BENCH_SCALE:-1}
large_scale=${BENCH_OWNER_LARGE_SCALE:-39}
repeat=${BENCH_REPEAT:-5}
seed=${BENCH_SEED:-1}
timeout_s=${BENCH_TIMEOUT:-600}
jobs=${BENCH_JOBS:-$(nproc)}
# shellcheck source=bench/common.sh
source "$root/bench/common.sh"

commands=(rendelesek teljesit forgalom)
data_files=(felhasznalok.dat tetelek.dat rendelesek.dat)
declare -A broken=()  # KEY ("SHOP,COMMAND"): why its runs cannot be reported

# generate SHOP SCALE: one shop, with the lock file made by the program itself, what its orders
# file holds as the owner's commands must say it, and the orders file that teljesit must leave.
generate() {
  local shop=$1
  "$tools/shopgen" --seed "$seed" --scale "$2" --out "$work/$shop" >"$work/$shop.info"
  "$program" -C "$work/$shop" zar -- true ||
    { echo "owner.sh: the program could not make the lock file of $shop" >&2; exit 2; }
  note_orders "$shop" >>"$work/$shop.info"
  [[ -n $(info "$shop" fulfil_id) ]] ||
    { echo "owner.sh: $shop has no open order to mark fulfilled" >&2; exit 2; }
  mkdir -p "$work/$shop.after-teljesit"
  awk -F';' -v OFS=';' -v line="$(info "$shop" fulfil_line)" 'NR == line { $4 = "t" } 1' \
    "$work/$shop/rendelesek.dat" >"$work/$shop.after-teljesit/rendelesek.dat"
}

# note_orders SHOP: key=value lines of what the orders file of SHOP holds: the number of open
# orders (h or p), the quantities ordered in open and in fulfilled (t) ones, and the identifier
# and line of the first open order from the middle of the file on. A line of four fields starts
# an order; every generated entry is in the catalogue, so forgalom counts each one.
note_orders() {
  awk -F';' -v orders="$(info "$1" orders)" '
    NF == 5 { open = $4 == "h" || $4 == "p"; done = $4 == "t"; n++
              if (open) { open_orders++; if (n > orders / 2 && id == "") { id = $1; line = NR } }
              next }
    open { open_quantity += $2 }
    done { fulfilled_quantity += $2 }
    END { printf "open_orders=%d\nopen_quantity=%d\nfulfilled_quantity=%d\n", open_orders,
                 open_quantity, fulfilled_quantity
          printf "fulfil_id=%s\nfulfil_line=%s\n", id, line }' "$work/$1/rendelesek.dat"
}

# check_room BYTES: stops before a shop of BYTES fills the disk: the shop, its copy, the copy
# of its orders file that teljesit must leave and the program's new orders file stand at once.
check_room() {
  local free_kib
  free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
  if ((free_kib * 1024 < 4 * $1)); then
    echo "owner.sh: the large shop needs about $((4 * $1 / 1000000)) MB in $work;" \
      "$((free_kib / 1000)) MB are free (BENCH_OWNER_LARGE=0 leaves it out)" >&2
    exit 2
  fi
}

# mark_broken SHOP COMMAND WHY: the figures of COMMAND on SHOP are not reported.
mark_broken() {
  broken[$1,$2]+="${broken[$1,$2]:+; }$3"
}

# check_output SHOP COMMAND: whether the run's output says what the shop holds.
check_output() {
  local shop=$1 out=$work/out.txt
  case $2 in
    rendelesek)
      tail -n 1 "$out" | grep -q "^Osszesen: $(info "$shop" open_orders) rendeles, "
      ;;
    teljesit)
      [[ $(cat "$out") == "Teljesitve: $(info "$shop" fulfil_id)" ]]
      ;;
    forgalom)
      [[ $(tail -n 1 "$out" | awk '$1 == "Osszesen" { print $2, $4 }') == \
        "$(info "$shop" open_quantity) $(info "$shop" fulfilled_quantity)" ]]
      ;;
  esac
}

# check_run SHOP COMMAND STATUS: marks the figures broken unless the run ended with 0, said
# what the shop holds, and left every data file as generated but for the order that teljesit
# marks, and nothing else in the shop but its lock file.
check_run() {
  local shop=$1 command=$2 status=$3 file expected
  [[ $status == 0 ]] || mark_broken "$shop" "$command" "a run ended with status $status"
  check_output "$shop" "$command" || mark_broken "$shop" "$command" "a run printed a wrong result"
  for file in "${data_files[@]}"; do
    expected=$work/$shop/$file
    [[ $command == teljesit && $file == rendelesek.dat ]] &&
      expected=$work/$shop.after-teljesit/$file
    cmp -s "$expected" "$work/run/$file" ||
      mark_broken "$shop" "$command" "a run did not leave $file as it must"
  done
  [[ $(find "$work/run" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ') == \
    "felhasznalok.dat mentes.zar rendelesek.dat tetelek.dat " ]] ||
    mark_broken "$shop" "$command" "a run left other files in the shop"
}

# measure_command SHOP COMMAND: one run of COMMAND on a fresh copy of SHOP.
measure_command() {
  local args=("$2")
  [[ $2 == teljesit ]] && args+=("$(info "$1" fulfil_id)")
  measure_once "$1,$2" "fresh_copy $1" "check_run $1 $2" --cwd "$work/run" \
    --stdout "$work/out.txt" --lock mentes.zar -- "$program" "${args[@]}"
}

print_table() {
  printf '\n%-6s %9s %8s %-13s %8s %12s %8s %9s %9s\n' shop orders data command "wall s" \
    "max RSS MiB" RSS/data "lock s" "longest s"
  local shop command key
  for shop in "$@"; do
    for command in "${commands[@]}"; do
      key=$shop,$command
      awk -v shop="$shop" -v orders="$(info "$shop" orders)" -v bytes="$(info "$shop" data_bytes)" \
        -v command="$command" -v broken="${broken[$key]:-}" -v w="${wall[$key]}" \
        -v r="${rss[$key]}" -v l="${lock_held[$key]}" -v longest="${longest_hold[$key]}" 'BEGIN {
          printf "%-6s %9d %6.1fMB %-13s ", shop, orders, bytes / 1e6,
                 command == "teljesit" ? "teljesit ID" : command
          if (broken != "") printf "broken: %s\n", broken
          else printf "%8.3f %12.1f %8.2f %9.3f %9.3f\n", w, r / 1024, r * 1024 / bytes, l, longest
        }'
    done
  done
}

main() {
  build_everything drumbelek-bolt "${BENCH_OWNER_PROGRAM:-}"
  make_workdir
  echo "program: $program"
  local shops=(4x) shop command i large="large shop left out" scale4
  scale4=$(awk -v s="$scale" 'BEGIN { print 4 * s }')
  if [[ ${BENCH_OWNER_LARGE:-1} != 0 ]]; then
    # About 25.7 MB of files per unit of scale, as the generator makes them.
    check_room "$(awk -v s="$large_scale" 'BEGIN { printf "%d", s * 25.7e6 }')"
    shops+=(large)
    large="large = scale $large_scale"
  fi
  echo "seed $seed, 4x = scale $scale4, $large, median of $repeat, $(nproc) CPUs"

  generate 4x "$scale4"
  if [[ ${shops[*]} == *large* ]]; then generate large "$large_scale"; fi
  for ((i = 0; i < repeat; i++)); do
    for shop in "${shops[@]}"; do
      for command in "${commands[@]}"; do measure_command "$shop" "$command"; done
    done
  done
  for shop in "${shops[@]}"; do
    for command in "${commands[@]}"; do
      [[ " ${lock_samples[$shop,$command]} " != *" -1"* ]] ||
        mark_broken "$shop" "$command" "the lock file could not be watched"
      record "$shop,$command"
    done
  done
  print_table "${shops[@]}"
  ((${#broken[@]} == 0))
}

main
