#!/usr/bin/env bash
# Builds the processor and runs zylrun under Wine with the given arguments.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
bash "$here/tools/build.sh" "$build" >&2
exec bash "$here/tools/winenv.sh" "$build" wine "$build/bin/zylrun.exe" "$@"
