#!/usr/bin/env bash
# Whole-scan benchmark: a generated site served by nginx on loopback, scanned by the scan tool
# (10 workers by default) and by `wget --spider -r`, side by side. Prints pages/s, peak RSS and
# rows written for each size.
# Usage: bench/scan_vs_wget.sh [PAGES...]   (default: 10000 100000)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000)
build=${PERNOLY_BENCH_BUILD:-$here/build/release}
"$here/scripts/ensure-packages.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPERNOLY_TESTS=OFF -DPERNOLY_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
tool=${SCAN_TOOL:-$build/bin/scan_site}
work=$(mktemp -d)
chmod 755 "$work"
trap 'kill $(cat "$work/nginx.pid" 2>/dev/null) 2>/dev/null || true; rm -rf "$work"' EXIT
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$work/logs" "$work/site"
cat > "$work/nginx.conf" <<CONF
daemon on;
master_process on;
worker_processes 4;
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/tmp;
  proxy_temp_path $work/tmp;
  fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp;
  scgi_temp_path $work/tmp;
  types { text/html html; image/gif gif; }
  server { listen 127.0.0.1:$port; root $work/site; }
}
CONF
mkdir -p "$work/tmp"
printf '%-8s %-8s %10s %10s %12s %10s\n' pages tool seconds pages/s peakRSS_KB rows
for n in "${sizes[@]}"; do
  rm -rf "$work/site" && mkdir -p "$work/site"
  /usr/bin/python3 "$here/bench/gen_site.py" "$work/site" "$n"
  chmod -R a+rX "$work/site"
  nginx -c "$work/nginx.conf" -p "$work" 2>/dev/null
  sleep 0.3
  # wget
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/wget.rss" wget --spider -r -l inf -nd -q -e robots=off -P "$work/wget" \
    "http://127.0.0.1:$port/" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  secs=$(echo "$end - $start" | bc -l)
  printf '%-8s %-8s %10.2f %10.0f %12s %10s\n' "$n" wget "$secs" "$(echo "($n+1)/$secs" | bc -l)" "$(tail -1 "$work/wget.rss")" -
  # the scan tool
  if [ -x "$tool" ]; then
    rm -rf "$work/data"; mkdir -p "$work/data"
    start=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$work/scan.rss" "$tool" --data "$work/data" --quiet "http://127.0.0.1:$port/" > "$work/scan.out" 2>&1 || true
    end=$(date +%s.%N)
    secs=$(echo "$end - $start" | bc -l)
    rows=$(grep -E '^rows written:' "$work/scan.out" | awk '{print $3}' || true)
    printf '%-8s %-8s %10.2f %10.0f %12s %10s\n' "$n" pernoly "$secs" "$(echo "($n+1)/$secs" | bc -l)" "$(tail -1 "$work/scan.rss")" "${rows:--}"
  else
    echo "(scan tool $tool not built)"
  fi
  kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  sleep 0.3
done
