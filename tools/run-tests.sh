#!/usr/bin/env bash
# Runs the test suite of an existing build under Wine:
#   tools/run-tests.sh [BUILD_DIR] [ctest arguments...]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
[ $# -gt 0 ] && shift
jobs=$(nproc 2>/dev/null || echo 4)
[ "$jobs" -gt 8 ] && jobs=8
exec "$here/tools/winenv.sh" "$build" ctest --test-dir "$build" --output-on-failure --timeout 120 -j "$jobs" "$@"
