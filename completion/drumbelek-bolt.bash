# Bash completion of drumbelek-bolt: its options and commands, each command's options, and
# the names a command takes from the shop it works on: accounts, order identifiers,
# catalogue entries, data files. Installed as bash-completion/completions/drumbelek-bolt.

_drumbelek_bolt_commands='rendelesek rendeles teljesit keszlet ar uj-tetel jelszo forgalom
  szerkeszt zar uj-bolt'

# The shop's view through the owner's program itself, with the -C words typed so far; it
# reads only, and takes no lock.
_drumbelek_bolt_run() {
  "${COMP_WORDS[0]}" "${_drumbelek_bolt_dirs[@]}" "$@" 2>/dev/null
}

# Column $1 of a listing in --tsv, without its header line.
_drumbelek_bolt_column() {
  local column=$1
  shift
  _drumbelek_bolt_run "$@" --tsv | tail -n +2 | cut -f "$column"
}

# The accounts: the first field of every line of the users file, in the shop directory.
_drumbelek_bolt_accounts() {
  (
    for ((i = 1; i < ${#_drumbelek_bolt_dirs[@]}; i += 2)); do
      cd -- "${_drumbelek_bolt_dirs[i]}" 2>/dev/null || exit
    done
    cut -d ';' -f 1 felhasznalok.dat 2>/dev/null
  )
}

# Offers those of the lines on standard input that begin with the word being completed,
# quoted as the shell must read them back (a catalogue name may hold a blank).
_drumbelek_bolt_offer() {
  local typed=${1//\\/} line
  while IFS= read -r line; do
    [[ -n $line && $line == "$typed"* ]] && COMPREPLY+=("$(printf '%q' "$line")")
  done
}

# After `zar --`: the command's own words, as the shell completes a command line. False
# before the `--`.
_drumbelek_bolt_after_dashes() {
  local i
  for ((i = $1 + 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] || continue
    if ((COMP_CWORD == i + 1)); then
      mapfile -t COMPREPLY < <(compgen -c -- "${COMP_WORDS[COMP_CWORD]}")
    else
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "${COMP_WORDS[COMP_CWORD]}")
    fi
    return 0
  done
  return 1
}

_drumbelek_bolt() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local i=1 command_at=0
  _drumbelek_bolt_dirs=()
  COMPREPLY=()
  # The program's own options come before the command.
  while ((i < COMP_CWORD)); do
    case ${COMP_WORDS[i]} in
      -C) _drumbelek_bolt_dirs+=(-C "${COMP_WORDS[i + 1]}") && ((i += 2)) ;;
      -*) ((i += 1)) ;;
      *) command_at=$i && break ;;
    esac
  done
  if ((command_at == 0)); then
    if [[ $prev == -C ]]; then
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
    elif [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W '-C --help --version' -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W "$_drumbelek_bolt_commands" -- "$cur")
    fi
    return
  fi
  local command=${COMP_WORDS[command_at]}
  if [[ $command == zar ]] && _drumbelek_bolt_after_dashes "$command_at"; then return; fi
  # The words after the command that are no option, and so which argument is being typed.
  local argument=0 word
  for ((i = command_at + 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    [[ $word == --vevo ]] && ((i += 1)) && continue
    [[ $word == --* ]] || ((argument += 1))
  done
  if [[ $cur == --* ]]; then
    local options='--help'
    case $command in
      rendelesek) options+=' --mind --vevo --tsv' ;;
      keszlet | forgalom) options+=' --tsv' ;;
      zar) options+=' --' ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi
  case $command in
    rendelesek)
      [[ $prev == --vevo ]] && _drumbelek_bolt_offer "$cur" < <(_drumbelek_bolt_accounts) ;;
    rendeles)
      ((argument == 0)) &&
        _drumbelek_bolt_offer "$cur" < <(_drumbelek_bolt_column 1 rendelesek --mind) ;;
    teljesit)
      _drumbelek_bolt_offer "$cur" < <(_drumbelek_bolt_column 1 rendelesek) ;;
    keszlet | ar)
      ((argument == 0)) && _drumbelek_bolt_offer "$cur" < <(_drumbelek_bolt_column 2 keszlet) ;;
    uj-tetel)
      ((argument == 0)) && mapfile -t COMPREPLY < <(compgen -W 't sz' -- "$cur") ;;
    jelszo)
      ((argument == 0)) && _drumbelek_bolt_offer "$cur" < <(_drumbelek_bolt_accounts) ;;
    szerkeszt)
      ((argument == 0)) && mapfile -t COMPREPLY < <(compgen -W \
        'felhasznalok.dat tetelek.dat rendelesek.dat' -- "$cur") ;;
    zar) COMPREPLY=(--) ;;
    uj-bolt)
      compopt -o filenames 2>/dev/null
      ((argument == 0)) && mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
  esac
  return 0
}

complete -F _drumbelek_bolt drumbelek-bolt
