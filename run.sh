#!/usr/bin/env bash
# Builds the Release build and runs one scan into a site document.
#   ./run.sh URL...   scans the given start URLs
#   ./run.sh          serves the sample site on loopback, scans it and stops the server
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-packages.sh
build=${PERNOLY_RUN_BUILD:-build/release}
# A configured build folder configures itself again when a CMake file changes.
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPERNOLY_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
if [ $# -gt 0 ]; then
  exec "$build/bin/scan_site" "$@"
fi
work=$(mktemp -d)
server=
cleanup() {
  local rc=$?
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT
/usr/bin/python3 tests/servers/http_server.py --root resources/sample-site --script resources/sample-site.json \
  >"$work/server.out" 2>"$work/server.err" &
server=$!
port=$(scripts/server-port.sh "$work/server.out") || port=
if [ -z "$port" ]; then
  echo "the sample-site server did not start:" >&2
  cat "$work/server.err" >&2
  exit 1
fi
"$build/bin/scan_site" "http://127.0.0.1:$port/"
