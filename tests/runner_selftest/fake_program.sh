#!/bin/sh
# Stands in for the program in the runner's own tests: each input line is one command.
#   out TEXT         TEXT and a line end on standard output
#   err TEXT         the same on standard error
#   write FILE TEXT  TEXT and a line end appended to FILE
#   rm FILE          FILE removed
#   exit N           end with status N
#   signal           end by SIGTERM
#   hang             wait far beyond any time limit, in a child process
#   flood            much more than a pipe holds, first on standard error, then standard output
while IFS= read -r line; do
  command=${line%% *}
  argument=${line#* }
  case $command in
    out) printf '%s\n' "$argument" ;;
    err) printf '%s\n' "$argument" >&2 ;;
    write) printf '%s\n' "${argument#* }" >>"${argument%% *}" ;;
    rm) rm -- "$argument" ;;
    exit) exit "$argument" ;;
    signal) kill -TERM $$ ;;
    hang) sleep 1000 ;;
    flood)
      yes 'flood line' | head -n 200000 >&2
      yes 'flood line' | head -n 200000
      ;;
    *) printf 'fake_program: unknown command %s\n' "$command" >&2; exit 125 ;;
  esac
done
