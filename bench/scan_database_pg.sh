#!/usr/bin/env bash
# The database side of a scan alone (bench/ScanDatabaseBench.cpp) into SQLite and into a private
# PostgreSQL server started here (initdb in a temporary folder, a free loopback port, the
# server's default durability), through psqlODBC as a scan would write. Prints pages/s and
# rows/s of both engines.
# Usage: bench/scan_database_pg.sh [benchmark options]   Environment: PERNOLY_BENCH_BUILD (the
# Release build folder, default build/release).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${PERNOLY_BENCH_BUILD:-$here/build/release}
bench=$build/bench/ScanDatabaseBench
pgbin=/usr/lib/postgresql/15/bin
[ -x "$bench" ] || { echo "build $bench first (cmake --build $build --target ScanDatabaseBench)" >&2; exit 1; }
[ -x "$pgbin/initdb" ] || { echo "PostgreSQL 15 is not installed" >&2; exit 1; }
driver=$(ls /usr/lib/*/odbc/psqlodbca.so 2>/dev/null | head -1)
[ -n "$driver" ] || { echo "psqlODBC is not installed" >&2; exit 1; }
# initdb refuses root: the tests' system user runs the server then.
as=()
if [ "$(id -u)" = 0 ]; then
  id pernolytest >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin pernolytest
  as=(setpriv --reuid=pernolytest --regid=pernolytest --clear-groups)
fi
work=$(mktemp -d /tmp/pernoly-pgbench-XXXXXX)
[ ${#as[@]} -eq 0 ] || chown pernolytest:pernolytest "$work"
stop() {
  "${as[@]}" "$pgbin/pg_ctl" -D "$work/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop EXIT
"${as[@]}" "$pgbin/initdb" -D "$work/data" -U pernoly -A trust -E UTF8 --locale=C -N >/dev/null
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"${as[@]}" "$pgbin/pg_ctl" -D "$work/data" -o "-p $port -k $work -c listen_addresses=127.0.0.1" \
  -l "$work/server.log" -w -t 60 start >/dev/null
psql() { "${as[@]}" "$pgbin/psql" -X -q -v ON_ERROR_STOP=1 -h "$work" -p "$port" -U pernoly "$@"; }
psql -d postgres -c "CREATE DATABASE bench ENCODING 'UTF8' TEMPLATE template0"
psql -d bench -c "CREATE COLLATION zol_nocase (provider = icu, locale = 'und-u-ks-level2', deterministic = false)"
PERNOLY_BENCH_ODBC="Driver=$driver;Servername=127.0.0.1;Port=$port;Database=bench;UID=pernoly;PWD=;" "$bench" "$@"
