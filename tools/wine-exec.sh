#!/usr/bin/env bash
# Runs a Windows program under Wine for ctest. The program's output goes
# through files, not straight to ctest's pipes: Wine's desktop process, which
# the first window of a run starts, inherits the program's handles and would
# otherwise keep ctest waiting on a pipe that never closes.
out=$(mktemp) err=$(mktemp)
wine "$@" >"$out" 2>"$err" </dev/null
rc=$?
cat "$out"
cat "$err" >&2
rm -f "$out" "$err"
exit $rc
