#!/usr/bin/env bash
# Runs a command inside the project's Wine environment:
#   tools/winenv.sh BUILD_DIR COMMAND [ARGS...]
# It keeps a private prefix in BUILD_DIR/wineprefix (made once, without
# prompts), starts Xvfb on a free display (or uses WINENV_DISPLAY) and a
# persistent wineserver for the command, and stops exactly those two when the
# command ends, whatever its outcome. The command's exit status is passed on.
set -uo pipefail

build=${1:?usage: winenv.sh BUILD_DIR COMMAND [ARGS...]}
shift
mkdir -p "$build"
build=$(cd "$build" && pwd)

export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEARCH=win64
# A crash ends the process at once with its exception code instead of a
# modal crash box that would hang the run.
export WINEDLLOVERRIDES="winedbg.exe=d"

xvfb_pid=""
server_started=""
cleanup() {
  if [ -n "$server_started" ]; then wineserver -k >/dev/null 2>&1 || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" >/dev/null 2>&1 || true; wait "$xvfb_pid" 2>/dev/null; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A free display: no lock file and no socket. Another run may take the same
# number at the same moment; then this Xvfb exits and the next one is tried.
# WINENV_DISPLAY names a display to use instead (a person's own screen).
disp=""
if [ -n "${WINENV_DISPLAY:-}" ]; then disp=${WINENV_DISPLAY#:}; fi
for n in $(seq 71 199); do
  [ -n "$disp" ] && break
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then disp=$n; break; fi
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
done
[ -n "$disp" ] || { echo "winenv: no X display could be started" >&2; exit 1; }
export DISPLAY=":$disp"

if [ ! -f "$WINEPREFIX/.zyl-ready" ]; then
  rm -rf "$WINEPREFIX"
  echo "winenv: creating the Wine prefix (about 20 s)" >&2
  # mscoree is kept out so that the boot does not look for a .NET runtime;
  # mshtml stays in: its registration creates the file associations.
  WINEDLLOVERRIDES="mscoree=" timeout 300 wineboot -i >/dev/null 2>&1 || { echo "winenv: wineboot failed" >&2; exit 1; }
  # Without a window manager every hide or destroy of a visible top-level
  # window would otherwise wait 2 s.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  timeout 60 wineserver -w
  touch "$WINEPREFIX/.zyl-ready"
fi

wineserver -p && server_started=1
"$@"
