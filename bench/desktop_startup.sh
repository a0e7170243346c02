#!/usr/bin/env bash
# Desktop start-up: from exec of the Release build's pernoly, with a site document on its command
# line, to the LOADED event of the document window's Welcome page, with Xvfb already running.
# Prints every start and the median of the runs (default 5); the target is under 2 s.
# Usage: bench/desktop_startup.sh [RUNS]   Environment: PERNOLY_BENCH_BUILD (default build/release)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
build=${PERNOLY_BENCH_BUILD:-$here/build/release}
"$here/scripts/ensure-packages.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPERNOLY_TESTS=OFF -DPERNOLY_BENCH=ON >/dev/null
cmake --build "$build" -j 4 --target pernoly pernoly_support desktop_art helper_gifs make_site_document >/dev/null
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 200); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(tr -dc '0-9' <"$work/display")" NO_AT_BRIDGE=1 GDK_BACKEND=x11 GIO_USE_VFS=local GTK_USE_PORTAL=0
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
export PERNOLY_USER_DIR="$work/user" PERNOLY_MACHINE_DIR="$work/machine" PERNOLY_TRACE_PAGES=1
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$PERNOLY_USER_DIR" "$PERNOLY_MACHINE_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$build/bench/make_site_document" 200 "$work/site.qdb" >/dev/null
times=()
for run in $(seq 1 "$runs"); do
  rm -f "$work/trace"
  start=$(date +%s.%N)
  "$build/bin/pernoly" "$work/site.qdb" >/dev/null 2>"$work/trace" &
  pid=$!
  end=
  for _ in $(seq 1 3000); do
    if grep -q "pernoly: loaded .*welcome.htm" "$work/trace" 2>/dev/null; then end=$(date +%s.%N); break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.005
  done
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  if [ -z "$end" ]; then echo "run $run: the Welcome page never loaded" >&2; cat "$work/trace" >&2; exit 1; fi
  t=$(echo "$end - $start" | bc -l)
  times+=("$t")
  printf 'run %d: %.3f s\n' "$run" "$t"
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}')
printf 'desktop start-up to Welcome LOADED: median %.3f s of %d runs (target < 2 s)\n' "$median" "$runs"
