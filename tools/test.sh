#!/usr/bin/env bash
# Builds everything and runs the whole test suite under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
bash "$here/tools/build.sh" "$build"
exec bash "$here/tools/run-tests.sh" "$build" "$@"
