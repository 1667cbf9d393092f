# Reads ctest's output and prints it to be read (see run_suite.sh): every finished test on a
# line of at most 100 columns, a skip with its reason, a failure with its output after it,
# and the suite's counts at the end instead of ctest's own summary.
# Variables: suite (its name), reports (where GoogleTest's reports are), counts (the file
# for the counts), output_log (ctest's log of every test's output).

BEGIN {
  width = 100
  passed = failed = skipped = 0
  dropping = ""   # a block of ctest's summary being left out
  in_output = 0   # after a failed test's line: its output
}

# The text that GoogleTest gave for a skip: the last line of its message, the line before
# being where in the code it was.
function skip_reason(name,    file, line, message, at) {
  file = reports "/" name ".xml"
  message = ""
  while ((getline line < file) > 0) {
    at = index(line, "<skipped message=\"")
    if (at == 0) continue
    message = substr(line, at + 18)
    message = substr(message, 1, index(message, "\"") - 1)
    break
  }
  close(file)
  gsub(/&#x0A;/, "\n", message)
  sub(/^.*\n/, "", message)
  gsub(/&quot;/, "\"", message)
  gsub(/&apos;/, "'", message)
  gsub(/&lt;/, "<", message)
  gsub(/&gt;/, ">", message)
  gsub(/&amp;/, "\\&", message)
  return message == "" ? "no reason given" : message
}

# `name` in at most `room` columns: its start and its end, which tells its cases apart.
function shortened(name, room,    tail, last) {
  if (length(name) <= room) return name
  last = name
  sub(/^.*[\/.]/, "", last)
  tail = length(last) + 1
  if (tail < int(room / 3)) tail = int(room / 3)
  if (tail > int(room / 2)) tail = int(room / 2)
  return substr(name, 1, room - 3 - tail) "..." substr(name, length(name) - tail + 1)
}

# A finished test: "  3/1035 Test  #12: NAME ......   Passed    0.01 sec".
/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
  in_output = 0
  n = split($0, field)
  split(field[1], count, "/")
  number = field[3]
  sub(/:$/, "", number)
  name = field[4]
  # The time ends the line, but for a status that goes on over several lines.
  last = n
  seconds = "?"
  if (field[n] == "sec") {
    seconds = sprintf("%.2f", field[n - 1])
    last = n - 2
  }
  status = field[5]
  for (i = 6; i <= last; i++) status = status " " field[i]
  sub(/^\.+ */, "", status)
  reason = ""
  if (status == "Passed") {
    passed++
  } else if (status ~ /Skipped|\(Disabled\)/) {
    skipped++
    status = "Skipped"
    reason = skip_reason(name)
  } else {
    failed++
    failures[failed] = number " " name
    in_output = 1
  }
  prefix = sprintf("%" length(count[2]) "d/%s %-9s %6s s  ", count[1], count[2], status, seconds)
  room = width - length(prefix)
  if (reason == "") {
    print prefix shortened(name, room)
  } else if (room - length(reason) - 2 >= 40) {
    print prefix shortened(name, room - length(reason) - 2) ": " reason
  } else {
    # A long reason goes under the name, which it would leave too short to tell.
    print prefix shortened(name, room)
    printf "%" length(prefix) "s(%s)\n", "", reason
  }
  fflush()
  next
}

# ctest's summary, which the counts below replace.
/^[0-9]+% tests passed/ { in_output = 0; next }
/^ +Start +[0-9]+: / || /^Test project / ||
    /^Errors while running CTest/ || /^Output from these tests are in:/ ||
    /^Use "--rerun-failed/ { next }
/^Total Test time \(real\) =/ { total_seconds = $(NF - 1); next }
/^Label Time Summary:/ || /^The following tests (did not run|FAILED):/ { dropping = $0; next }
dropping != "" {
  if ($0 ~ /^(\t|[^ ]+ += )/) next
  dropping = ""
}
/^$/ && !in_output { next }
{ print; fflush() }

END {
  if (failed > 0) {
    print ""
    print "Failed in the " suite " suite (number and whole name):"
    for (i = 1; i <= failed; i++) print "  " failures[i]
  }
  print ""
  printf "%s suite: %d tests in %s s; their output: %s\n", suite,
    passed + failed + skipped, total_seconds == "" ? "?" : total_seconds, output_log
  printf "%s: %d passed, %d failed, %d skipped\n", suite, passed, failed, skipped
  printf "%s %d %d %d\n", suite, passed, failed, skipped > counts
  for (i = 1; i <= failed; i++) printf "  failed: %s\n", failures[i] > counts
}
