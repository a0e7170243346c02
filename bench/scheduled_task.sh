#!/usr/bin/env bash
# Scheduled-task benchmark: a generated site served by nginx on loopback and an FTP server
# (pyftpdlib, tests/servers/ftp_server.py), one scheduled task per size run by
# ScheduledTaskBench on the Release build: rescan, end-of-scan work (post-scan processing and
# the site's outputs), the HTML index copied to a folder and the CGI index uploaded by FTP.
# Prints per size: seconds of each phase, (end-of-scan + publishing) / scan, milliseconds of
# end-of-scan + publishing per page, peak RSS, and the lines logged (errors and boxes; a clean run
# logs none), then what reached the FTP server and the folder.
# Usage: bench/scheduled_task.sh [PAGES...]   (default: 10000 100000)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000)
build=${PERNOLY_BENCH_BUILD:-$here/build/release}
"$here/scripts/ensure-packages.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPERNOLY_TESTS=OFF -DPERNOLY_BENCH=ON >/dev/null
cmake --build "$build" -j "${PERNOLY_BENCH_JOBS:-$(nproc)}" --target ScheduledTaskBench >/dev/null
work=$(mktemp -d)
chmod 755 "$work"
ftp=
stop() {
  [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  [ -n "$ftp" ] && kill "$ftp" 2>/dev/null || true
  rm -rf "$work"
}
trap stop EXIT
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$work/logs" "$work/tmp"
{
  echo "daemon on; worker_processes 4; pid $work/nginx.pid; error_log $work/logs/error.log;"
  echo "events { worker_connections 1024; }"
  echo "http { access_log off; etag off; types { text/html html; image/gif gif; }"
  for t in client_body proxy fastcgi uwsgi scgi; do echo "  ${t}_temp_path $work/tmp;"; done
  echo "  server { listen 127.0.0.1:$port; root $work/site; } }"
} > "$work/nginx.conf"
printf '%-8s %8s %9s %11s %10s %9s %9s %9s %12s %10s %6s\n' pages urls scan_s endOfScan_s postScan_s folder_s ftp_s \
  after/scan \
  after_ms/page peakRSS_MB logged
for n in "${sizes[@]}"; do
  rm -rf "$work/site" "$work/run" "$work/ftp" && mkdir -p "$work/site" "$work/run" "$work/ftp"
  /usr/bin/python3 "$here/bench/gen_site.py" "$work/site" "$n"
  chmod -R a+rX "$work/site"
  nginx -c "$work/nginx.conf" -p "$work" 2>/dev/null
  /usr/bin/python3 "$here/tests/servers/ftp_server.py" --root "$work/ftp" --user bench --password bench \
    > "$work/ftp.out" 2>/dev/null &
  ftp=$!
  ftpPort=$("$here/scripts/server-port.sh" "$work/ftp.out")
  XDG_CONFIG_HOME="$work/run/config" "$build/bench/ScheduledTaskBench" "http://127.0.0.1:$port/" "$n" "$work/run" \
    "$ftpPort" bench bench 2> "$work/run.err" || { echo "the $n-page run failed or logged:" >&2; tail -20 "$work/run.err" >&2; }
  echo "  uploaded: $(find "$work/ftp" -type f | wc -l) files, $(du -sk "$work/ftp" | cut -f1) KB;" \
    "copied: $(du -sk "$work/run/published" | cut -f1) KB"
  kill "$ftp" 2>/dev/null || true
  wait "$ftp" 2>/dev/null || true
  ftp=
  kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  sleep 0.3
done
