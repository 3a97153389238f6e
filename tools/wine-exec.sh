#!/usr/bin/env bash
# Runs a Windows program under Wine for ctest. The program's output goes
# through files, not straight to ctest's pipes: Wine's desktop process, which
# the first window of a run starts, inherits the program's handles and would
# otherwise keep ctest waiting on a pipe that never closes.
# Under heavy load Wine itself now and then dies of SIGSEGV while a test
# program is already exiting, after GoogleTest has reported every test
# passed. Only that case is run once more, and said so on standard error; a
# program that fails, or crashes before its summary, fails as it is.
out=$(mktemp) err=$(mktemp)
for attempt in 1 2; do
  wine "$@" >"$out" 2>"$err" </dev/null
  rc=$?
  if [ "$rc" -eq 139 ] && [ "$attempt" -eq 1 ] && tail -n 3 "$out" | grep -q '^\[  PASSED  \]' \
     && ! grep -q '^\[  FAILED  \]' "$out"; then
    echo "wine-exec: Wine crashed (SIGSEGV) after the program reported success; running it again" >&2
    continue
  fi
  break
done
cat "$out"
cat "$err" >&2
rm -f "$out" "$err"
exit $rc
