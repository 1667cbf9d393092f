#!/usr/bin/env bash
# Copies the data files and standard inputs of the end-to-end scenarios into the seed corpora:
# before/ files to the reader targets, input to the dialogue target, and to the orders target
# also the whole shop as "catalogue NUL users NUL orders". A seed is named after its scenario,
# and a content that a corpus already holds is not copied again. Run it again when scenarios
# are added; it never removes a seed.
set -euo pipefail
cd "$(dirname "$0")/.."

copied=0
shop=$(mktemp)
trap 'rm -f "$shop"' EXIT

# copy_seed FILE TARGET NAME
copy_seed() {
  local file=$1 corpus=fuzz/corpus/$2 name=$3 seed
  [ -f "$file" ] || return 0
  mkdir -p "$corpus"
  for seed in "$corpus"/*; do
    if [ -f "$seed" ] && cmp -s "$file" "$seed"; then return 0; fi
  done
  cp "$file" "$corpus/$name"
  copied=$((copied + 1))
}

for scenario in tests/scenarios/*/; do
  name=scenario_$(basename "$scenario")
  copy_seed "$scenario/before/felhasznalok.dat" users_file "$name"
  copy_seed "$scenario/before/tetelek.dat" catalogue_file "$name"
  copy_seed "$scenario/before/rendelesek.dat" orders_file "$name"
  copy_seed "$scenario/input" dialogue "$name"
  if [ -f "$scenario/before/rendelesek.dat" ]; then
    { cat "$scenario/before/tetelek.dat" 2>/dev/null || true; printf '\0'
      cat "$scenario/before/felhasznalok.dat" 2>/dev/null || true; printf '\0'
      cat "$scenario/before/rendelesek.dat"; } >"$shop"
    copy_seed "$shop" orders_file "${name}_shop"
  fi
done
echo "$copied new seeds"
