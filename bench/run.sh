#!/usr/bin/env bash
# Times each benchmark script in ZYL (zylrun) and in its VBScript and JScript
# twins (cscript), all in the same Wine environment. In every round the three
# engines run one after the other (each round starting with the next one), so
# that a change in the machine's load falls on all three alike; the figure of
# each engine is the median wall time of its rounds (process start included,
# as a user sees it). The first row is an empty script: the start-up alone.
# Beside the wall ratios ZYL/VBScript and ZYL/JScript stand the net ratios,
# each engine's time less its own empty-script time, and whether ZYL meets
# its aim on them: at most JScript's time and at most half of VBScript's (for
# the empty script: no slower than JScript). ZYL runs with -e, so that an
# error is reported instead of waiting in a box.
#   bench/run.sh [--scale N] [BUILD_DIR] [RUNS]     (defaults: 1, build, 5)
# --scale N multiplies each script's workload (its repetition count, or the
# lines of the file read) by N, so that start-up is a smaller share.
# The binary-buffer and array-sort benchmarks (bench/binary_*.zyl,
# bench/array_sort.zyl) have no twins: each
# times its own operations with GetTickCount and reports them in variables
# named ms_..., printed from zylrun's variable dump.
# A benchmark, not a test: nothing checks the numbers.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
scale=1
if [ "${1:-}" = --scale ]; then
  scale=${2:?--scale needs a number}
  shift 2
fi
case $scale in '' | *[!0-9]* | 0) echo "--scale wants a whole number above 0" >&2; exit 2 ;; esac
build=${1:-$root/build}
runs=${2:-5}
benchmarks="udf_calls branches count_loop string_build string_functions array_elements file_write file_read"
# The number in each script that says how much work it does; --scale
# multiplies it (file_read reads the lines of the file made below).
declare -A workload=([udf_calls]=50000 [branches]=100000 [count_loop]=300000 [string_build]=20000
  [string_functions]=20000 [array_elements]=50 [file_write]=100000 [file_read]=100000)

if [ -z "${ZYL_BENCH_INSIDE:-}" ]; then
  [ -e "$build/bin/zylrun.exe" ] || { echo "no $build/bin/zylrun.exe: build first" >&2; exit 2; }
  export ZYL_BENCH_INSIDE=1
  exec "$root/tools/winenv.sh" "$build" "$0" --scale "$scale" "$build" "$runs"
fi

zylrun=$(cd "$build/bin" && pwd)/zylrun.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/empty.zyl"
: >"$work/empty.vbs"
: >"$work/empty.js"
# The file benchmarks work in the scratch folder: file_read reads a text
# file made here, file_write writes one beside it.
cd "$work" || exit 2
seq -f "line %g of the text file" 1 $((100000 * scale)) | sed 's/$/\r/' >"$work/lines.txt"

# The script as run: the bench's own, or a copy with its workload scaled.
script_for() {
  local name=$1 kind=$2
  if [ "$name" = empty ]; then echo "$work/empty.$kind"; return; fi
  if [ "$scale" = 1 ]; then echo "$here/$name.$kind"; return; fi
  local n=${workload[$name]} out="$work/$name.$kind"
  [ -e "$out" ] || sed -E "s/(^|[^0-9,])$n([^0-9,]|$)/\1$((n * scale))\2/g" "$here/$name.$kind" >"$out"
  echo "$out"
}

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

median() { printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }

# Sets ms[zyl], ms[vbs], ms[js]: the medians of `runs` rounds, after one
# round that warms the caches.
declare -A ms
measure() {
  local name=$1 kinds=(zyl vbs js) round k kind
  declare -A files times
  for kind in "${kinds[@]}"; do
    files[$kind]=$(script_for "$name" "$kind")
    run_once "$kind" "${files[$kind]}" >/dev/null
    times[$kind]=""
  done
  for round in $(seq 0 $((runs - 1))); do
    for k in 0 1 2; do
      kind=${kinds[$(((round + k) % 3))]}
      times[$kind]+=" $(run_once "$kind" "${files[$kind]}")"
    done
  done
  for kind in "${kinds[@]}"; do
    # shellcheck disable=SC2086
    ms[$kind]=$(median ${times[$kind]})
  done
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) print "-"; else printf "%.2f", a / b }'; }

verdict() {
  awk -v z="$1" -v v="$2" -v j="$3" 'BEGIN { print (z <= j && 2 * z <= v) ? "met" : "not met" }'
}

printf '%-17s %8s %8s %8s %8s %8s %8s %8s  %s   (median of %s rounds, scale %s)\n' \
  script zyl_ms vbs_ms js_ms zyl/vbs zyl/js net/vbs net/js aim "$runs" "$scale"
declare -A empty_ms
for name in empty $benchmarks; do
  measure "$name"
  if [ "$name" = empty ]; then
    for kind in zyl vbs js; do empty_ms[$kind]=${ms[$kind]}; done
    printf '%-17s %8s %8s %8s %8s %8s %8s %8s  %s\n' empty "${ms[zyl]}" "${ms[vbs]}" "${ms[js]}" \
      "$(ratio "${ms[zyl]}" "${ms[vbs]}")" "$(ratio "${ms[zyl]}" "${ms[js]}")" - - \
      "$(awk -v z="${ms[zyl]}" -v j="${ms[js]}" 'BEGIN { print z <= j ? "met" : "not met" }')"
    continue
  fi
  declare -A net=()
  for kind in zyl vbs js; do net[$kind]=$((ms[$kind] - empty_ms[$kind])); done
  printf '%-17s %8s %8s %8s %8s %8s %8s %8s  %s\n' "$name" "${ms[zyl]}" "${ms[vbs]}" "${ms[js]}" \
    "$(ratio "${ms[zyl]}" "${ms[vbs]}")" "$(ratio "${ms[zyl]}" "${ms[js]}")" \
    "$(ratio "${net[zyl]}" "${net[vbs]}")" "$(ratio "${net[zyl]}" "${net[js]}")" \
    "$(verdict "${net[zyl]}" "${net[vbs]}" "${net[js]}")"
done

printf '\nin-script timings (ms, one run each)\n'
for file in "$here"/binary_*.zyl "$here"/array_sort.zyl; do
  name=$(basename "$file" .zyl)
  wine "$zylrun" -q "$work/errors.log" -d "$file" 2>/dev/null </dev/null | tr -d '\r' |
    awk -v name="$name" -F '\t' '$1 ~ /^ms_/ { printf "%-16s %-22s %8s\n", name, substr($1, 4), $3 }'
done
