#!/usr/bin/env bash
# Runs one desktop test process on a private Xvfb server: the server picks a free display
# itself (-displayfd), so parallel test processes never race for a number. HOME, the XDG
# folders, both registry stores and the service's control socket folder are fresh temporary
# folders, so that nothing is shared with another run or an installed service, and an X cookie
# guards the display. Listing the tests needs no display.
set -uo pipefail
for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then exec "$@"; fi
done
here=$(cd "$(dirname "$0")" && pwd)
# The toolkit's system libraries keep caches until exit; only the program's own leaks count.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan-desktop.supp:print_suppressions=0"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}suppressions=$here/ubsan-desktop.supp"
work=$(mktemp -d "${TMPDIR:-/tmp}/pernoly-desktop-XXXXXX") || exit 1
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -p "$work/home" "$work/config" "$work/data" "$work/cache" "$work/runtime" "$work/user" "$work/machine"
chmod 700 "$work/runtime"
# One wildcard cookie (any display number of this host), made before the server exists.
auth="$work/Xauthority"
: >"$auth"
echo "ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 $(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')" |
  xauth -q -f "$auth" nmerge - || exit 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -auth "$auth" 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 200); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
display=$(tr -dc '0-9' <"$work/display")
if [ -z "$display" ]; then
  echo "run-under-xvfb: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display" XAUTHORITY="$auth" NO_AT_BRIDGE=1 GDK_BACKEND=x11
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime" PERNOLY_USER_DIR="$work/user" PERNOLY_MACHINE_DIR="$work/machine"
export RUNTIME_DIRECTORY="$work/runtime"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
# Local files only and no desktop portal: nothing waits for session services that are not there.
export GIO_USE_VFS=local GTK_USE_PORTAL=0 GSETTINGS_BACKEND=memory
"$@"
