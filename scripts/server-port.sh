#!/usr/bin/env bash
# Prints the port a test server announced in FILE (its first line "PORT <n>"), waiting up to
# 10 s; fails when none came. Usage: scripts/server-port.sh FILE
for _ in $(seq 100); do
  port=$(sed -n 's/^PORT \([0-9]*\)$/\1/p' "$1" | head -1)
  if [ -n "$port" ]; then
    echo "$port"
    exit 0
  fi
  sleep 0.1
done
exit 1
