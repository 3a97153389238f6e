#!/usr/bin/env bash
# Times each benchmark script in ZYL (zylrun) and in its VBScript and JScript
# twins (cscript), all in the same Wine environment, and prints the median
# wall time of five runs (process start included, as a user sees it), the
# ratios ZYL/VBScript and ZYL/JScript, and whether ZYL meets its aim: at
# most JScript's time and at most half of VBScript's. The first row is an
# empty script: the start-up alone. ZYL runs with -e, so that an error is
# reported instead of waiting in a box.
#   bench/run.sh [BUILD_DIR] [RUNS]     (defaults: build, 5)
# The binary-buffer and array-sort benchmarks (bench/binary_*.zyl,
# bench/array_sort.zyl) have no twins: each
# times its own operations with GetTickCount and reports them in variables
# named ms_..., printed from zylrun's variable dump.
# A benchmark, not a test: nothing checks the numbers.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
benchmarks="udf_calls branches count_loop string_build string_functions array_elements file_write file_read"

if [ -z "${ZYL_BENCH_INSIDE:-}" ]; then
  [ -e "$build/bin/zylrun.exe" ] || { echo "no $build/bin/zylrun.exe: build first" >&2; exit 2; }
  export ZYL_BENCH_INSIDE=1
  exec "$root/tools/winenv.sh" "$build" "$0" "$build" "$runs"
fi

zylrun=$(cd "$build/bin" && pwd)/zylrun.exe
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
: >"$empty/empty.zyl"
: >"$empty/empty.vbs"
: >"$empty/empty.js"
# The file benchmarks work in the scratch folder: file_read reads a text
# file of 100,000 lines made here, file_write writes one beside it.
cd "$empty" || exit 2
seq -f "line %g of the text file" 1 100000 | sed 's/$/\r/' >"$empty/lines.txt"

# Milliseconds of one run of an engine on a file.
run_once() {
  local kind=$1 file=$2 start end
  start=$(date +%s%N)
  case $kind in
    zyl) wine "$zylrun" -e "$file" >/dev/null 2>&1 </dev/null ;;
    *) wine cscript //nologo "$(winepath -w "$file")" >/dev/null 2>&1 </dev/null ;;
  esac
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

# The median of `runs` runs, after one run that warms the caches.
median() {
  local kind=$1 file=$2 times=()
  run_once "$kind" "$file" >/dev/null
  for _ in $(seq 1 "$runs"); do times+=("$(run_once "$kind" "$file")"); done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) print "-"; else printf "%.2f", a / b }'; }

verdict() {
  awk -v z="$1" -v v="$2" -v j="$3" 'BEGIN { print (z <= j && 2 * z <= v) ? "met" : "not met" }'
}

printf '%-17s %8s %8s %8s %8s %8s  %s   (median of %s runs)\n' script zyl_ms vbs_ms js_ms zyl/vbs zyl/js aim "$runs"
for name in empty $benchmarks; do
  declare -A ms=()
  for kind in zyl vbs js; do
    file="$here/$name.$kind"
    [ "$name" = empty ] && file="$empty/empty.$kind"
    ms[$kind]=$(median "$kind" "$file")
  done
  printf '%-17s %8s %8s %8s %8s %8s  %s\n' "$name" "${ms[zyl]}" "${ms[vbs]}" "${ms[js]}" \
    "$(ratio "${ms[zyl]}" "${ms[vbs]}")" "$(ratio "${ms[zyl]}" "${ms[js]}")" \
    "$(verdict "${ms[zyl]}" "${ms[vbs]}" "${ms[js]}")"
done

printf '\nin-script timings (ms, one run each)\n'
for file in "$here"/binary_*.zyl "$here"/array_sort.zyl; do
  name=$(basename "$file" .zyl)
  wine "$zylrun" -q "$empty/errors.log" -d "$file" 2>/dev/null </dev/null | tr -d '\r' |
    awk -v name="$name" -F '\t' '$1 ~ /^ms_/ { printf "%-16s %-22s %8s\n", name, substr($1, 4), $3 }'
done
