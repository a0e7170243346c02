#!/usr/bin/env bash
# Whole runs on real documentation sites: each Debian documentation package below is served by
# nginx on loopback from its own root (etag off, autoindex on) and scanned by the scan tool
# (`scan_site --quiet --data DIR URL`, the whole run: scan, key phrases, document, every output)
# and by `wget2 --spider -r -l 0 --robots=off --max-threads=10` over the same scope, in turns,
# side by side in one run. A second wget2 row ("wget2-2c") uses 2 threads, the connections per
# server the tools use by default, for comparison at equal connections; the ratio is always
# against the 10-thread run. Prints per site and tool the median of REPEAT runs: URLs, wall and CPU
# seconds, peak RSS, the ratio of wget2's wall time to the tool's, then the tool's phase split
# (its "phase seconds" lines: crawl, writer catch-up, reference index, post-scan, site map, each
# output) and the machine's load before each site.
# Usage: bench/real_sites.sh [SITE...]   (default: postgresql python rust)
#   postgresql  the PostgreSQL 15 manual (postgresql-doc-15), about 1,200 URLs
#   python      the Python 3.11 documentation (python3.11-doc), about 530 URLs
#   rust        the Rust standard library reference (rust-doc), about 21,500 URLs
#   jdk         the Java 17 API reference (openjdk-17-doc), about 8,900 URLs
# Environment: SCAN_TOOL (default: the Release build's scan_site), SCAN_TOOL_BEFORE (a second
# scan tool run beside it, e.g. one built from main), REPEAT (runs per tool and site, default 3),
# CONNECTIONS (when set, the per-server connection limit the tools' private settings hold).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
sites=("$@")
[ ${#sites[@]} -gt 0 ] || sites=(postgresql python rust)
repeat=${REPEAT:-3}
build=${PERNOLY_BENCH_BUILD:-$here/build/release}

declare -A package root
package[postgresql]=postgresql-doc-15
root[postgresql]=/usr/share/doc/postgresql-doc-15/html
package[python]=python3.11-doc
root[python]=/usr/share/doc/python3.11/html
package[rust]=rust-doc
root[rust]=/usr/share/doc/rust-doc/html
package[jdk]=openjdk-17-doc
root[jdk]=/usr/share/doc/openjdk-17-jre-headless/api

# Benchmark-only packages: installed here, not by the project's package list.
need=()
for site in "${sites[@]}"; do
  [ -n "${package[$site]:-}" ] || { echo "unknown site: $site" >&2; exit 2; }
  [ -d "${root[$site]}" ] || need+=("${package[$site]}")
done
command -v wget2 >/dev/null || need+=(wget2)
command -v nginx >/dev/null || need+=(nginx)
if [ ${#need[@]} -gt 0 ]; then
  sudo=; [ "$(id -u)" = 0 ] || sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

tool=${SCAN_TOOL:-$build/bin/scan_site}
if [ -z "${SCAN_TOOL:-}" ]; then
  "$here/scripts/ensure-packages.sh"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPERNOLY_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target scan_site >/dev/null
fi
before=${SCAN_TOOL_BEFORE:-}

work=$(mktemp -d)
chmod 755 "$work"
trap 'kill $(cat "$work/nginx.pid" 2>/dev/null) 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/logs" "$work/tmp" "$work/user"
# The tools' settings are this run's own, so a user's options do not change the figures.
export PERNOLY_USER_DIR=$work/user XDG_CONFIG_HOME=$work/user
if [ -n "${CONNECTIONS:-}" ]; then
  printf '[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Internet Settings]\n"MaxConnectionsPerServer"=dword:%08x\n' \
    "$CONNECTIONS" > "$work/user/registry-user.reg"
fi

. "$here/bench/loopback_nginx.sh"
declare -A port
servers="  include /etc/nginx/mime.types;
"
for site in "${sites[@]}"; do
  port[$site]=$(free_port)
  servers+="  server { listen 127.0.0.1:${port[$site]}; root ${root[$site]}; autoindex on; }
"
done
loopback_nginx_conf "$work" "$servers" > "$work/nginx.conf"
nginx -c "$work/nginx.conf" -p "$work" 2>/dev/null
sleep 0.3

# run LABEL CMD...: one whole run; appends "wall cpu rss" to $work/LABEL.runs and keeps the
# run's output as $work/LABEL.out.N.
run() {
  local label=$1; shift
  local n start end
  n=1
  [ -f "$work/$label.runs" ] && n=$(($(wc -l < "$work/$label.runs") + 1))
  start=$(date +%s.%N)
  /usr/bin/time -f '%U %S %M' -o "$work/time" "$@" > "$work/$label.out.$n" 2>&1 || true
  end=$(date +%s.%N)
  read -r user sys rss < <(tail -1 "$work/time")
  echo "$(echo "$end - $start" | bc -l) $(echo "$user + $sys" | bc -l) $rss" >> "$work/$label.runs"
}

# The median of the numbers on standard input.
median() { sort -g | awk '{v[NR]=$1} END {if (NR==0) print "-"; else if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }

scan() {
  local label=$1 binary=$2 site=$3
  rm -rf "$work/data"; mkdir -p "$work/data"
  run "$site.$label" "$binary" --quiet --data "$work/data" "http://127.0.0.1:${port[$site]}/"
}

printf '%-11s %-15s %7s %8s %8s %11s %7s\n' site tool URLs wall_s CPU_s peakRSS_MB ratio
for site in "${sites[@]}"; do
  echo "# $site: ${root[$site]}, load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
  for ((r = 0; r < repeat; r++)); do
    rm -rf "$work/wget2"
    run "$site.wget2" wget2 --spider -r -l 0 -nd -q --robots=off --max-threads=10 -P "$work/wget2" \
      "http://127.0.0.1:${port[$site]}/"
    rm -rf "$work/wget2"
    run "$site.wget2-2c" wget2 --spider -r -l 0 -nd -q --robots=off --max-threads=2 -P "$work/wget2" \
      "http://127.0.0.1:${port[$site]}/"
    [ -n "$before" ] && scan before "$before" "$site"
    scan after "$tool" "$site"
  done
  wget2_wall=$(awk '{print $1}' "$work/$site.wget2.runs" | median)
  labels=(wget2 wget2-2c)
  [ -n "$before" ] && labels+=(before)
  labels+=(after)
  for label in "${labels[@]}"; do
    f=$work/$site.$label.runs
    wall=$(awk '{print $1}' "$f" | median)
    cpu=$(awk '{print $2}' "$f" | median)
    rss=$(awk '{print $3 / 1024}' "$f" | median)
    urls=-
    if [ "${label#wget2}" = "$label" ]; then
      urls=$(cat "$work/$site.$label".out.* | sed -n 's/^found \([0-9]*\),.*/\1/p' | median)
      grep -h -i -E 'error|failed|aborted' "$work/$site.$label".out.* | sort | uniq -c | head -5 >&2 || true
    fi
    printf '%-11s %-15s %7s %8.2f %8.2f %11.0f %7s\n' "$site" "$label" "$urls" "$wall" "$cpu" "$rss" \
      "$(echo "$wget2_wall / $wall" | bc -l | xargs printf '%.2fx')"
  done
  # The phase split, median seconds per phase, with where each began in the run.
  for label in "${labels[@]}"; do
    [ "${label#wget2}" = "$label" ] || continue
    echo "  $site $label phases (s, start):"
    cat "$work/$site.$label".out.* | sed -n 's/^phase seconds: //p' |
      awk '{from=$NF; secs=$(NF-2); $NF=""; $(NF-1)=""; $(NF-2)=""; sub(/ +$/, ""); name=$0;
            if (!(name in order)) order[name]=++n; s[name]=s[name] " " secs; f[name]=f[name] " " from}
           END {for (k in order) print order[k] "\t" k "\t" s[k] "\t" f[k]}' |
      sort -n | while IFS=$'\t' read -r _ name secs from; do
        printf '    %-26s %7.3f  from %7.3f\n' "$name" "$(echo "$secs" | tr ' ' '\n' | grep . | median)" \
          "$(echo "$from" | tr ' ' '\n' | grep . | median)"
      done
  done
done
echo "# load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
