#!/usr/bin/env bash
# Builds the processor and runs zylrun under Wine with the given arguments.
# The run uses the environment's private display, where no one could press
# the error box: an error goes to standard error instead (zylrun -e) and the
# exit status is 1. ZYLRUN_DISPLAY=:0 (a display a person sees) runs there
# instead, with the error box.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
bash "$here/tools/build.sh" "$build" >&2
if [ -n "${ZYLRUN_DISPLAY:-}" ]; then
  WINENV_DISPLAY=$ZYLRUN_DISPLAY exec bash "$here/tools/winenv.sh" "$build" wine "$build/bin/zylrun.exe" "$@"
fi
exec bash "$here/tools/winenv.sh" "$build" wine "$build/bin/zylrun.exe" -e "$@"
