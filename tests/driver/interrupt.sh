#!/usr/bin/env bash
# vprep stopped while it writes: by SIGINT, SIGTERM or SIGHUP it removes its
# temporaries, leaves the earlier run's files as they were and exits
# through the signal; after SIGKILL the earlier files are whole, and the
# next run removes the leftover temporaries.  The run is held inside its
# work by an include that is a named pipe nobody writes to yet.
#   interrupt.sh VPREP WORK_DIR
set -euo pipefail
# Job control: a background job of a script would otherwise ignore SIGINT.
set -m
vprep=$1 work=$2
fail() { echo "interrupt: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
cd "$work"
: >sample.db  # an empty SQLite database
printf 'int x;\nEXEC SQL INCLUDE SQLCA;\nEXEC SQL INCLUDE '"'"'held.sqh'"'"';\nEXEC SQL COMMIT;\n' >prog.sqc
earlier="PROG.CPP HELD.HPP prog.pre prog.bnd"
temporaries() { find . -maxdepth 1 -name '.*.vprep-*' | sort; }

# Starts vprep, waits until it is held with its temporaries open (up to a
# minute: a sanitized build on a loaded machine starts slowly), sends the
# signal and waits for it to end; prints its exit status.
stopped_by() {
  rm -f held.sqh
  mkfifo held.sqh
  for file in $earlier; do echo "earlier $file" >"$file"; done
  VANTOR_DB_PATH=. "$vprep" prog.sqc SAMPLE /B >/dev/null 2>&1 &
  local pid=$! tries=0
  while [ "$(temporaries | wc -l)" -lt 3 ]; do
    tries=$((tries + 1))
    [ $tries -lt 3000 ] || { kill -KILL $pid; fail "vprep never opened its temporaries"; }
    sleep 0.02
  done
  kill -"$1" $pid
  local status=0
  wait $pid || status=$?
  echo $status
}

for signal in INT TERM HUP; do
  status=$(stopped_by $signal)
  [ "$status" = $((128 + $(kill -l $signal))) ] || fail "SIG$signal: exit status $status"
  [ -z "$(temporaries)" ] || fail "SIG$signal left $(temporaries)"
  for file in $earlier; do
    [ "$(cat "$file")" = "earlier $file" ] || fail "SIG$signal changed $file"
  done
done

status=$(stopped_by KILL)
[ "$status" = 137 ] || fail "SIGKILL: exit status $status"
[ -n "$(temporaries)" ] || fail "SIGKILL left no temporary (the test holds nothing)"
for file in $earlier; do
  [ "$(cat "$file")" = "earlier $file" ] || fail "SIGKILL changed $file"
done
rm -f held.sqh
echo "int y;" >held.sqh
VANTOR_DB_PATH=. "$vprep" prog.sqc SAMPLE /B >/dev/null 2>&1 || fail "the run after SIGKILL failed"
[ -z "$(temporaries)" ] || fail "the run after SIGKILL left $(temporaries)"
grep -q "processed by precompiler" PROG.CPP || fail "the run after SIGKILL wrote no PROG.CPP"
echo "interrupt: passed"
