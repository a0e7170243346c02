#!/usr/bin/env bash
# A long run of the output-folder swap race: the scan tool (Release build) scans a loopback site
# into a Data folder, then rescans it again and again while a second process, every 2 ms, moves
# the site's output folder aside within the Data folder and plants a link to a folder outside in
# its place. Prints, for each rescan, its exit status, whether it said a folder was replaced, and
# the files that had appeared outside by then; exits 1 when anything appeared or changed outside.
# Usage: bench/folder_swap.sh [PAGES] [RESCANS]   (default 2000 and 30)
# Environment: SCAN_TOOL (default: the Release build's scan_site), PERNOLY_BENCH_BUILD.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
pages=${1:-2000}
rescans=${2:-30}
build=${PERNOLY_BENCH_BUILD:-$here/build/release}
tool=${SCAN_TOOL:-$build/bin/scan_site}
if [ -z "${SCAN_TOOL:-}" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPERNOLY_TESTS=OFF >/dev/null
  cmake --build "$build" -j 8 --target scan_site pernoly_support >/dev/null
fi
work=$(mktemp -d)
server_pid=
swapper_pid=
cleanup() {
  [ -n "$swapper_pid" ] && kill "$swapper_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$work/outside/vdir"
echo "the victim's" >"$work/outside/vdir/own.txt"
/usr/bin/python3 "$here/bench/gen_site.py" "$work/site" "$pages" >/dev/null
/usr/bin/python3 "$here/tests/servers/http_server.py" --root "$work/site" >"$work/port" 2>/dev/null &
server_pid=$!
for _ in $(seq 1 200); do grep -q PORT "$work/port" 2>/dev/null && break; sleep 0.05; done
root="http://127.0.0.1:$(awk '/PORT/ {print $2}' "$work/port")/"
data="$work/D"
"$tool" --quiet --data "$data" "$root" >/dev/null 2>"$work/first.err" || { cat "$work/first.err"; exit 1; }
state() { find "$work/outside" -printf '%P %s %T@\n' | sort; }
before=$(state)

/usr/bin/python3 - "$data/127_0_0_1" "$work/outside/vdir" <<'EOF' &
import os, sys, time
folder, victim = sys.argv[1], sys.argv[2]
n = 0
while True:
    try:
        os.rename(folder, "%s.aside%d" % (folder, n))
        os.symlink(victim, folder)
    except OSError:
        pass
    n += 1
    time.sleep(0.002)
EOF
swapper_pid=$!

changed=0
for i in $(seq 1 "$rescans"); do
  status=0
  "$tool" --quiet "$data/127_0_0_1.qdb" >"$work/rescan.out" 2>"$work/rescan.err" || status=$?
  told=no
  grep -q "was replaced while this run wrote into it" "$work/rescan.err" && told=yes
  outside=$(find "$work/outside/vdir" -mindepth 1 ! -name own.txt | wc -l)
  echo "rescan $i: exit $status, told of a swap: $told, files outside: $outside"
  [ "$(state)" != "$before" ] && changed=1
done
if [ "$changed" = 1 ]; then
  echo "FAIL: files appeared or changed outside the Data folder"
  exit 1
fi
echo "nothing outside the Data folder appeared or changed in $rescans rescans"
