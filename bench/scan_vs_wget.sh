#!/usr/bin/env bash
# Whole-scan benchmark: a generated site served by nginx on loopback (etag off, so that wget2
# does not skip pages whose ETag it has seen), scanned by the scan tool (10 workers by default),
# by `wget2 --spider -r --max-threads=10` and by `wget --spider -r`, side by side in one run.
# Prints seconds, pages/s, peak RSS and rows written per tool and size, and the scan tool's CPU
# per thread (seconds, the busiest threads first). For the scan tool, seconds and pages/s are the
# scan's own (crawl and post-processing, what a spider does); its whole run, with the site map and
# the generated outputs, is printed beside them as "whole".
# Usage: bench/scan_vs_wget.sh [PAGES...]   (default: 10000 100000)
# Environment: SCAN_TOOL (default: the Release build's scan_site), SCAN_TOOL_BEFORE (a second
# scan tool run beside it, e.g. one built from main), REPEAT (runs per tool and size, default 1).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000)
repeat=${REPEAT:-1}
build=${PERNOLY_BENCH_BUILD:-$here/build/release}
"$here/scripts/ensure-packages.sh"
if ! command -v wget2 >/dev/null; then
  # A benchmark-only tool: installed here, not by the project's package list.
  if [ "$(id -u)" = 0 ]; then apt-get install -y -qq wget2 >/dev/null || true
  elif command -v sudo >/dev/null; then sudo apt-get install -y -qq wget2 >/dev/null || true; fi
fi
tool=${SCAN_TOOL:-$build/bin/scan_site}
if [ -z "${SCAN_TOOL:-}" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPERNOLY_TESTS=OFF -DPERNOLY_BENCH=ON >/dev/null
  cmake --build "$build" -j "$(nproc)" >/dev/null
fi
before=${SCAN_TOOL_BEFORE:-}
work=$(mktemp -d)
chmod 755 "$work"
trap 'kill $(cat "$work/nginx.pid" 2>/dev/null) 2>/dev/null || true; rm -rf "$work"' EXIT
. "$here/bench/loopback_nginx.sh"
port=$(free_port)
mkdir -p "$work/logs" "$work/site" "$work/tmp"
loopback_nginx_conf "$work" "  types { text/html html; image/gif gif; }
  server { listen 127.0.0.1:$port; root $work/site; }
" > "$work/nginx.conf"
# Samples a process's threads from /proc until it ends; prints "name tid cpu-seconds" per
# thread, the busiest first (threads that ended between samples keep their last figure).
cat > "$work/threads.py" <<'PY'
import os, sys, time
pid, out = sys.argv[1], sys.argv[2]
tick = os.sysconf("SC_CLK_TCK")
seen = {}
while os.path.exists("/proc/%s" % pid):
    try:
        for tid in os.listdir("/proc/%s/task" % pid):
            try:
                with open("/proc/%s/task/%s/stat" % (pid, tid)) as f:
                    s = f.read()
                name = s[s.index("(") + 1:s.rindex(")")]
                fields = s[s.rindex(")") + 2:].split()
                seen[tid] = (name, (int(fields[11]) + int(fields[12])) / tick)
            except (OSError, ValueError):
                pass
    except OSError:
        pass
    time.sleep(0.1)
with open(out, "w") as f:
    for tid, (name, cpu) in sorted(seen.items(), key=lambda kv: -kv[1][1]):
        f.write("%s %s %.2f\n" % (name, tid, cpu))
PY
row() { printf '%-8s %-14s %10s %10s %12s %10s %8s\n' "$@"; }
row pages tool seconds pages/s peakRSS_KB rows whole
# run NAME PAGES CMD...: times one whole run, prints its row.
run() {
  local name=$1 n=$2; shift 2
  local start end secs
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/run.rss" "$@" > "$work/run.out" 2>&1 &
  local timepid=$!
  sleep 0.05
  local child
  child=$(pgrep -P "$timepid" | head -1 || true)
  [ -n "$child" ] && /usr/bin/python3 "$work/threads.py" "$child" "$work/threads.$name" &
  wait "$timepid" || true
  wait 2>/dev/null || true
  end=$(date +%s.%N)
  secs=$(echo "$end - $start" | bc -l)
  local rows scan whole=-
  rows=$(grep -E '^rows written:' "$work/run.out" | awk '{print $3}' || true)
  scan=$(grep -E '^scan seconds:' "$work/run.out" | awk '{print $3}' || true)
  if [ -n "$scan" ]; then whole=$(printf '%.2f' "$secs"); secs=$scan; fi
  row "$n" "$name" "$(printf '%.2f' "$secs")" "$(printf '%.0f' "$(echo "($n+1)/$secs" | bc -l)")" \
    "$(tail -1 "$work/run.rss")" "${rows:--}" "$whole"
}
threads() {
  [ -f "$work/threads.$1" ] || return 0
  echo "  $1 CPU per thread (s): $(head -14 "$work/threads.$1" | awk '{printf "%s:%s ", $1, $3}')"
  echo "  $1 CPU total (s): $(awk '{s+=$3} END {printf "%.2f", s}' "$work/threads.$1")"
}
for n in "${sizes[@]}"; do
  rm -rf "$work/site" && mkdir -p "$work/site"
  /usr/bin/python3 "$here/bench/gen_site.py" "$work/site" "$n"
  chmod -R a+rX "$work/site"
  nginx -c "$work/nginx.conf" -p "$work" 2>/dev/null
  sleep 0.3
  for ((r = 0; r < repeat; r++)); do
    rm -rf "$work/wget"
    run wget "$n" wget --spider -r -l inf -nd -q -e robots=off -P "$work/wget" "http://127.0.0.1:$port/"
    if command -v wget2 >/dev/null; then
      rm -rf "$work/wget2"
      run wget2 "$n" wget2 --spider -r -l 0 -nd -q --robots=off --max-threads=10 -P "$work/wget2" "http://127.0.0.1:$port/"
    fi
    if [ -n "$before" ]; then
      rm -rf "$work/data"; mkdir -p "$work/data"
      run pernoly-before "$n" "$before" --data "$work/data" --quiet "http://127.0.0.1:$port/"
      threads pernoly-before
    fi
    rm -rf "$work/data"; mkdir -p "$work/data"
    run pernoly "$n" "$tool" --data "$work/data" --quiet "http://127.0.0.1:$port/"
    threads pernoly
  done
  kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  sleep 0.3
done
