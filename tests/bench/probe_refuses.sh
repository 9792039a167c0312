#!/bin/sh
# Passes when the command refuses cleanly: a "zintra-probe: " message and exit
# code 1 or 2 (a crash exits otherwise).
out=$("$@" 2>&1)
rc=$?
case "$out" in
*"zintra-probe: "*) ;;
*) echo "no message from the probe: $out"; exit 1 ;;
esac
[ "$rc" -eq 1 ] || [ "$rc" -eq 2 ] || { echo "exit code $rc: $out"; exit 1; }
echo "$out"
