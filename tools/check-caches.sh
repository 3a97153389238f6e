#!/usr/bin/env bash
# Runs scripts through two builds' zylrun, one of them configured with
# -DZYL_NO_LINE_CACHE=ON, and reports every script whose output, standard
# error or log differs:
#   tools/check-caches.sh BUILD NOCACHE_BUILD [SCRIPT...]
# Without scripts: every script under tests/scripts and tests/fuzz/cases but
# those of files/ and extenders/, which need the fixtures their harnesses
# lay out (compare those by running `ctest -R '^script\.'` in NOCACHE_BUILD:
# the expected outputs are the normal build's).
# Scripts run as the script tests run them (quiet, variable dump, from
# drive Y: mapped to tests/scripts, in that folder), inside NOCACHE_BUILD's
# Wine environment. Scripts whose output holds times or process ids differ
# by nature: read each reported difference before calling it a fault.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
a=$(cd "${1:?usage: check-caches.sh BUILD NOCACHE_BUILD [SCRIPT...]}" && pwd)
b=$(cd "${2:?usage: check-caches.sh BUILD NOCACHE_BUILD [SCRIPT...]}" && pwd)
shift 2
if [ "${CHECK_CACHES_INNER:-}" != 1 ]; then
  CHECK_CACHES_INNER=1 exec "$here/tools/winenv.sh" "$b" bash "$0" "$a" "$b" "$@"
fi
root=$here/tests/scripts
ln -sfn "$root" "$WINEPREFIX/dosdevices/y:"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scripts=("$@")
if [ ${#scripts[@]} -eq 0 ]; then
  mapfile -t scripts < <(find "$root" "$here/tests/fuzz/cases" -name '*.zyl' -not -path '*/linked/*' \
    -not -path '*/scripts/files/*' -not -path '*/scripts/extenders/*' | sort)
fi
run() {  # BUILD SCRIPT TAG
  local script=$(realpath "$2") arg cwd=$root
  case $script in
    "$root"/*) arg="Y:\\$(realpath --relative-to="$root" "$script" | tr / '\\')" ;;
    *) arg=$script ;;
  esac
  local args=()
  [ -f "${script%.zyl}.args" ] && mapfile -t args <"${script%.zyl}.args"
  (cd "$cwd" && timeout 60 wine "$1/bin/zylrun.exe" -q "$work/$3.log" -d "$arg" "${args[@]}" \
     >"$work/$3.out" 2>"$work/$3.err" </dev/null)
  echo "rc=$?" >>"$work/$3.out"
  # The log's heading holds the time of the run.
  [ -f "$work/$3.log" ] && sed -i -E 's#^[0-9]{2}/[0-9]{2}/[0-9]{2}  [0-9]{2}:[0-9]{2}:[0-9]{2}  #DATE TIME  #' "$work/$3.log"
}
differ=0
for s in "${scripts[@]}"; do
  rm -f "$work"/[ab].*
  run "$a" "$s" a
  run "$b" "$s" b
  for k in out err log; do
    touch "$work/a.$k" "$work/b.$k"
    if ! cmp -s "$work/a.$k" "$work/b.$k"; then
      echo "DIFFERS ($k): $s"
      diff "$work/a.$k" "$work/b.$k" | head -20
      differ=$((differ + 1))
    fi
  done
done
echo "${#scripts[@]} scripts compared, $differ differences"
[ "$differ" -eq 0 ]
