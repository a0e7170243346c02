#!/usr/bin/env bash
# Memory benchmark of capped page reads: the scan tool (Release build) scans a loopback site of
# pages that never end (the hostile test server's endless pages: paragraphs of words, or one run
# of text), and the peak RSS of each whole run is printed beside the bound that the page cap and
# the worker count give.
# Usage: bench/endless_bodies.sh [PAGES]   (default 40)
# Environment: SCAN_TOOL (default: the Release build's scan_site).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
pages=${1:-40}
build=${PERNOLY_BENCH_BUILD:-$here/build/release}
tool=${SCAN_TOOL:-$build/bin/scan_site}
if [ -z "${SCAN_TOOL:-}" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPERNOLY_TESTS=OFF >/dev/null
  cmake --build "$build" -j 8 --target scan_site >/dev/null
fi
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
/usr/bin/python3 "$here/tests/servers/hostile_server.py" > "$work/port" &
server=$!
for _ in $(seq 100); do grep -q PORT "$work/port" 2>/dev/null && break; sleep 0.1; done
port=$(awk '/PORT/ {print $2}' "$work/port")
for kind in endless endless-run; do
rm -rf "$work/data"; mkdir -p "$work/data"
echo "== $pages pages of /$kind/"
/usr/bin/python3 - "$tool" "$work/data" "http://127.0.0.1:$port/$kind-index/$pages" <<'PY'
import resource, subprocess, sys, time
tool, data, url = sys.argv[1:4]
start = time.monotonic()
run = subprocess.run([tool, "--data", data, "--quiet", url], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
seconds = time.monotonic() - start
peak_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
cap_mb, workers, base_mb = 64, 10, 100
print("exit %d, %.1f s" % (run.returncode, seconds))
for line in run.stdout.splitlines():
    if line.lstrip().startswith("found"):
        print("  " + line.strip())
print("peak RSS %.0f MB; bound %d MB (%d workers x %d MB page cap + %d MB)" %
      (peak_mb, workers * cap_mb + base_mb, workers, cap_mb, base_mb))
PY
done
