#!/usr/bin/env bash
# Times whole runs of the program on generated shops of 1x, 2x and 4x size, next to an awk pass
# over the same files, and prints the figures with the target ratios (PASS/FAIL). The targets
# are informative: this script fails only when it cannot measure at all.
#
# The three runs timed on every shop, each from a fresh copy of the shop:
#   (a) log in as the last account, then "0";
#   (b) log in, "2", order index 0, then "0";
#   (c) log in, "1", one piece of a product in stock, "4" (submit), then "0".
# Besides: run (a) on a shop of 1,000 accounts against one password verification as a process
# of its own, (r) one order of 10,000, 20,000 and 40,000 entries reopened and submitted
# unchanged, and, when the program is built here, the in-process figures of terkep_bench on the
# largest shop: the one scan that maps the orders file against its full reader.
# And a typing customer: run (a) on the 4x shop and on a shop of one order with the name and the
# password given 0.5 s after their prompts, timed from the password's line end to the main menu.
#
# Environment:
#   BENCH_PROGRAM  executable to time (default: built here in Release from this tree)
#   BENCH_SCALE    generator scale of the 1x shop (default 1: orders file of about 25 MB)
#   BENCH_REPEAT   measurements per figure, taken in turns; the median is reported (default 9)
#   BENCH_SEED     generator seed (default 1)
#   BENCH_TIMEOUT  seconds after which one run is killed (default 600)
#   BENCH_TMPDIR   where the shops are generated (default: $TMPDIR, else /tmp)
#   BENCH_KEEP     1 keeps the generated shops and prints where they are
#   BENCH_JOBS     parallel jobs of the build (default: one per CPU)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
scale=${BENCH_SCALE:-1}
repeat=${BENCH_REPEAT:-9}
seed=${BENCH_SEED:-1}
timeout_s=${BENCH_TIMEOUT:-600}
jobs=${BENCH_JOBS:-$(nproc)}
warnings=()
# shellcheck source=bench/common.sh
source "$root/bench/common.sh"

# The prompts the dialogues answer, and how long a typing customer takes over a name or a password.
choice_prompt='Valasszon bejelentkezest vagy regisztraciot (b/r): '
name_prompt='- Felhasznalonev: '
password_prompt='- Jelszo: '
menu_prompt='Valasztas (1/2/0): '
typing_delay=0.5

# generate SHOP ARGS...: one shop, with the three dialogue inputs for its login account, and
# the catalogue and orders files that run (c) must leave.
generate() {
  local shop=$1
  shift
  "$tools/shopgen" --seed "$seed" --out "$work/$shop" "$@" >"$work/$shop.info"
  local user password
  user=$(info "$shop" login_user)
  password=$(info "$shop" password)
  printf 'b\n%s\n%s\n0\n' "$user" "$password" >"$work/$shop.input-a"
  printf 'b\n%s\n%s\n2\n0\n0\n' "$user" "$password" >"$work/$shop.input-b"
  printf 'b\n%s\n%s\n1\n1\n%s\n%s\n1\n4\n0\n' "$user" "$password" \
    "$(info "$shop" orderable_category)" "$(info "$shop" orderable_item)" >"$work/$shop.input-c"
  # Run (a) typed: one step a line, "DELAY<TAB>PROMPT<TAB>ANSWER", as measure --type reads it.
  printf '0\t%s\tb\n%s\t%s\t%s\n%s\t%s\t%s\n0\t%s\t0\n' "$choice_prompt" \
    "$typing_delay" "$name_prompt" "$user" "$typing_delay" "$password_prompt" "$password" \
    "$menu_prompt" >"$work/$shop.input-typed"
  expect_new_order "$shop" "$user"
}

# expect_new_order SHOP USER: the files of SHOP after run (c), in SHOP.after-c: the order
# appended with the next identifier (the generated ones run from 1 to the number of orders),
# and the stock of its item one less.
expect_new_order() {
  local shop=$1 user=$2 after=$work/$1.after-c
  mkdir -p "$after"
  {
    cat "$work/$shop/rendelesek.dat"
    printf '%d;%s;1;h;\n%s;1;\n' "$(($(info "$shop" orders) + 1))" "$user" \
      "$(info "$shop" orderable_name)"
  } >"$after/rendelesek.dat"
  awk -F';' -v OFS=';' -v line="$(info "$shop" orderable_line)" 'NR == line { $5 = $5 - 1 } 1' \
    "$work/$shop/tetelek.dat" >"$after/tetelek.dat"
  cp "$work/$shop/felhasznalok.dat" "$after/"
}

# generate_large_order SHOP ENTRIES: the login shop's accounts, a catalogue of ENTRIES items
# and one order of its login account that holds every item once, with the dialogue (r) that
# reopens that order, submits it unchanged and leaves.
generate_large_order() {
  local shop=$1 entries=$2 user password
  user=$(info login login_user)
  password=$(info login password)
  mkdir -p "$work/$shop"
  cp "$work/login/felhasznalok.dat" "$work/$shop/"
  awk -v n="$entries" 'BEGIN { for (i = 0; i < n; i++) printf "t;Termek %d;Sok;10;100;\n", i }' \
    >"$work/$shop/tetelek.dat"
  awk -v n="$entries" -v u="$user" 'BEGIN {
    printf "1;%s;%d;h;\n", u, n
    for (i = 0; i < n; i++) printf "Termek %d;1;\n", i }' >"$work/$shop/rendelesek.dat"
  printf 'login_user=%s\nentries=%d\n' "$user" "$entries" >"$work/$shop.info"
  printf 'b\n%s\n%s\n2\n1\n4\n0\n' "$user" "$password" >"$work/$shop.input-r"
}

# check_run SHOP RUN STATUS: warns when a run did not do what its dialogue asks; the generated
# files are in the program's own format, so a correct run writes them back unchanged, or as
# SHOP.after-c says after run (c).
check_run() {
  local shop=$1 run=$2 status=$3 user
  user=$(info "$shop" login_user)
  [[ $status == 0 ]] || warnings+=("run ($run) on $shop ended with status $status")
  grep -qF "Udv $user!" "$work/out.txt" || warnings+=("run ($run) on $shop did not greet $user")
  if [[ $run == b ]]; then
    local listed
    listed=$(grep -c ' - Azonosito: ' "$work/out.txt" || true)
    [[ $listed == "$(info "$shop" login_user_orders)" ]] ||
      warnings+=("run (b) on $shop listed $listed orders, not $(info "$shop" login_user_orders)")
  fi
  if [[ $run == c && -z $(info "$shop" orderable_name) ]]; then
    warnings+=("run (c) on $shop: the catalogue has no product in stock to order")
  fi
  local file expected=$work/$shop
  [[ $run == c ]] && expected=$work/$shop.after-c
  for file in felhasznalok.dat tetelek.dat rendelesek.dat; do
    cmp -s "$expected/$file" "$work/run/$file" ||
      warnings+=("run ($run) on $shop did not leave $file as expected")
  done
}

# measure_program SHOP RUN [FLAGS...]: one dialogue, (a), (b), (c) or (r), on a fresh copy of SHOP;
# FLAGS go to the process timer.
measure_program() {
  measure_once "$1,$2" "fresh_copy $1" "check_run $1 $2" --cwd "$work/run" \
    --stdin "$work/$1.input-$2" --stdout "$work/out.txt" "${@:3}" -- "$program"
}

# measure_typed SHOP: run (a) on a fresh copy of SHOP as a customer types it, timed from the
# password's line end to the main menu.
measure_typed() {
  measure_once "$1,typed" "fresh_copy $1" "check_run $1 typed" --cwd "$work/run" \
    --type "$work/$1.input-typed" --stdout "$work/out.txt" --since-answer "$password_prompt" \
    --until "$menu_prompt" -- "$program"
}

# measure_awk SHOP: one awk pass over the three files of SHOP, as the yardstick.
measure_awk() {
  # The single quotes hand the awk program over unexpanded, as intended.
  # shellcheck disable=SC2016
  measure_once "$1,awk" sync true --cwd "$work/$1" -- \
    awk -F';' -v OFS=';' '{$1=$1; print}' felhasznalok.dat tetelek.dat rendelesek.dat
}

check_verification() {
  [[ $1 == 0 ]] || warnings+=("the verification process ended with status $1")
}

# measure_verification SHOP: one password verification of the login account, as a process
# of its own: what a login cannot do without.
measure_verification() {
  measure_once "$1,verify" sync check_verification -- "$tools/verify_bench" --once \
    --users "$work/$1/felhasznalok.dat" --password "$(info "$1" password)"
}

# verification_seconds SHOP: the in-process time of one yescrypt verification, as the mean
# of the repeated verifications of one measurement.
verification_seconds() {
  "$tools/verify_bench" --users "$work/$1/felhasznalok.dat" --password "$(info "$1" password)" \
    --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 ~ /^"yescrypt_verify/ && $9 == "" { print $3 / 1000 }'
}

# measure_shops SHOP...: the three dialogues and the awk pass on every shop, taken in turns
# across all of them, so that a slow spell of a shared machine falls on every figure alike and
# the ratios between shops and against awk stay fair.
measure_shops() {
  local shop i key
  for ((i = 0; i < repeat; i++)); do
    for shop in "$@"; do
      measure_program "$shop" a
      measure_program "$shop" b
      measure_program "$shop" c
      measure_awk "$shop"
    done
  done
  for shop in "$@"; do
    for key in "$shop,a" "$shop,b" "$shop,c" "$shop,awk"; do record "$key"; done
  done
}

print_table() {
  printf '\n%-5s %8s %8s %-13s %8s %8s %8s %8s %12s %8s\n' shop orders data run "wall s" \
    "/awk" "user s" "sys s" "max RSS MiB" RSS/data
  local shop run bytes
  for shop in 1x 2x 4x; do
    bytes=$(info "$shop" data_bytes)
    for run in a b c awk; do
      awk -v shop="$shop" -v orders="$(info "$shop" orders)" -v bytes="$bytes" \
        -v run="$run" -v w="${wall[$shop,$run]}" -v r="${rss[$shop,$run]}" \
        -v u="${user_cpu[$shop,$run]}" -v y="${system_cpu[$shop,$run]}" \
        -v awk_w="${wall[$shop,awk]}" 'BEGIN {
          label = run == "awk" ? "awk pass" : run == "a" ? "(a) login, 0" \
                : run == "b" ? "(b) login, 2" : "(c) new order"
          printf "%-5s %8d %6.1fMB %-13s %8.3f %8.2f %8.3f %8.3f %12.1f %8.2f\n", shop, orders,
                 bytes / 1e6, label, w, w / awk_w, u, y, r / 1024, r * 1024 / bytes }'
    done
  done
}

# verdict LABEL VALUE LIMIT: one PASS/FAIL line for a ratio that must not exceed LIMIT.
verdict() {
  awk -v label="$1" -v value="$2" -v limit="$3" 'BEGIN {
    printf "%s  %-64s %6.2f (at most %.2f)\n", value <= limit ? "PASS" : "FAIL", label, value, limit }'
}

# The limits of each run: time against the awk pass on the largest shop, and time per doubling
# of the shop. Writing a large file into fresh page cache grows faster than the shop, so (c),
# which writes the orders file, is given more per doubling. Peak memory against the data: the
# few MiB that any run holds weigh more on a smaller shop.
declare -A awk_limit=([a]=0.15 [b]=0.15 [c]=0.3) doubling_limit=([a]=2.1 [b]=2.1 [c]=2.4)
declare -A memory_limit=([1x]=1.5 [2x]=1.5 [4x]=1.1)

print_verdicts() {
  echo
  local run shop
  for run in a b c; do
    verdict "run ($run) on 4x: time / time of the awk pass" \
      "$(ratio "${wall[4x,$run]}" "${wall[4x,awk]}")" "${awk_limit[$run]}"
  done
  for run in a b c; do
    verdict "run ($run): time on 2x / time on 1x" "$(ratio "${wall[2x,$run]}" "${wall[1x,$run]}")" \
      "${doubling_limit[$run]}"
    verdict "run ($run): time on 4x / time on 2x" "$(ratio "${wall[4x,$run]}" "${wall[2x,$run]}")" \
      "${doubling_limit[$run]}"
  done
  for shop in 1x 2x 4x; do
    for run in a b c; do
      verdict "run ($run) on $shop: peak memory / size of the data files" \
        "$(ratio "$((${rss[$shop,$run]} * 1024))" "$(info "$shop" data_bytes)")" \
        "${memory_limit[$shop]}"
    done
  done
  verdict "login shop: run (a) / one verification as a process of its own" \
    "$(ratio "$login_wall" "${wall[login,verify]}")" 1.3
  verdict "reopened order: time on 20,000 entries / on 10,000" \
    "$(ratio "${wall[order20000,r]}" "${wall[order10000,r]}")" 2.2
  verdict "reopened order: time on 40,000 entries / on 20,000" \
    "$(ratio "${wall[order40000,r]}" "${wall[order20000,r]}")" 2.2
  verdict "typing customer on 4x: password's line end to the main menu, ms" \
    "$(milliseconds "${span[4x,typed]}")" 30
  verdict "typing customer on 4x: peak memory / size of the data files" "$(typed_memory)" \
    "${memory_limit[4x]}"
}

# typed_memory: peak memory of the typed run on 4x against the size of its data files.
typed_memory() {
  ratio "$((${rss[4x,typed]} * 1024))" "$(info 4x data_bytes)"
}

milliseconds() {
  awk -v s="$1" 'BEGIN { print s * 1000 }'
}

# print_map_figures: the medians of terkep_bench on the 4x shop, when it was built.
print_map_figures() {
  [[ -x $tools/terkep_bench ]] || return 0
  echo
  echo "orders file of the 4x shop, in-process (median of $repeat):"
  "$tools/terkep_bench" --shop "$work/4x" --user "$(info 4x login_user)" \
    --benchmark_repetitions="$repeat" --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 ~ /_median"$/ { name = $1; gsub(/"|\/real_time_median/, "", name)
      printf "  %-24s %8.1f ms\n", name, $3 }'
}

main() {
  build_everything drumbelek "${BENCH_PROGRAM:-}"
  make_workdir
  echo "program: $program"
  echo "seed $seed, 1x = scale $scale, median of $repeat, $(nproc) CPUs"

  generate login --accounts 1000 --items 500 --orders 10000
  local i verification verifications=()
  # The login starts when the password is asked for: the program reads it at once. The
  # verifications are timed in turns with the logins, so that both see the same machine.
  for ((i = 0; i < repeat; i++)); do
    measure_program login a --since "$password_prompt" --until "$menu_prompt"
    measure_verification login
    verification=$(verification_seconds login)
    [[ -n $verification ]] || { echo "run.sh: the yescrypt timing failed" >&2; exit 2; }
    verifications+=("$verification")
  done
  record login,a
  record login,verify
  login_menu=${until_text[login,a]}
  login_span=${span[login,a]}
  login_wall=${wall[login,a]}
  login_rss=${rss[login,a]}
  verify_wall=$(median "${verifications[@]}")

  # Reopening a large order, on orders of 10,000, 20,000 and 40,000 entries in turns.
  local entries
  for entries in 10000 20000 40000; do generate_large_order "order$entries" "$entries"; done
  for ((i = 0; i < repeat; i++)); do
    for entries in 10000 20000 40000; do measure_program "order$entries" r; done
  done
  for entries in 10000 20000 40000; do record "order$entries,r"; done

  local factor shop
  for factor in 1 2 4; do
    generate "${factor}x" --scale "$(awk -v s="$scale" -v f="$factor" 'BEGIN { print s * f }')"
  done
  measure_shops 1x 2x 4x

  # The typing customer, on the 4x shop and on one whose scan costs next to nothing, in turns.
  generate one --accounts 1 --items 10 --orders 1 --login-orders 1
  for ((i = 0; i < repeat; i++)); do
    for shop in 4x one; do measure_typed "$shop"; done
  done
  for shop in 4x one; do
    record "$shop,typed"
    awk -v u="${until_text[$shop,typed]}" 'BEGIN { exit !(u < 0) }' &&
      { echo "run.sh: the typed run on $shop never reached the main menu" >&2; exit 2; }
  done

  print_table
  printf '\nlogin shop (1000 accounts, 500 items, 10000 orders): first menu %.3f s after the' \
    "$login_span"
  printf ' password prompt, %.3f s after the start;' "$login_menu"
  printf ' run (a) %.3f s, %.1f MiB;' \
    "$login_wall" "$(awk -v r="$login_rss" 'BEGIN { print r / 1024 }')"
  printf ' one yescrypt verification %.3f s in-process, %.3f s as a process of its own\n' \
    "$verify_wall" "${wall[login,verify]}"
  printf 'login shop: first menu after the password prompt / one verification in-process: %.2f\n' \
    "$(ratio "$login_span" "$verify_wall")"
  printf 'one order of 10,000 / 20,000 / 40,000 entries reopened and submitted: %.3f / %.3f /' \
    "${wall[order10000,r]}" "${wall[order20000,r]}"
  printf ' %.3f s\n' "${wall[order40000,r]}"
  printf 'typing customer (name and password %s s after their prompts): main menu %.1f ms after' \
    "$typing_delay" "$(milliseconds "${span[4x,typed]}")"
  printf " the password's line end on 4x, %.1f ms on a shop of one order; peak memory %.2f of" \
    "$(milliseconds "${span[one,typed]}")" "$(typed_memory)"
  printf ' the data on 4x\n'
  print_verdicts
  print_map_figures
  if ((${#warnings[@]} > 0)); then
    echo
    printf 'warning: %s\n' "${warnings[@]}" | sort | uniq -c | sed 's/^ *//'
  fi
}

main
