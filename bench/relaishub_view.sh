#!/bin/sh
# Runs the board view benchmark against relaishub-sim twice: answering at once, and answering
# each request after 2 s. Usage: bench/relaishub_view.sh [BUILD_DIR] [SECONDS]
set -eu
build=${1:-build}
seconds=${2:-10}
dir=$(mktemp -d)
trap 'kill "$sim" 2>/dev/null || true; rm -rf "$dir"' EXIT
printf 'VM110.0.connected=1\nVM110.0.D=21\nVM110.0.A1=120\nVM110.0.C1=7\nVM110.0.DO=129\n' \
  >"$dir/state"

run() {
  rm -f "$dir/ready"
  "$build/tools/relaishub-sim/relaishub-sim" --port 0 --password bench --state "$dir/state" \
    --ready-file "$dir/ready" "$@" >/dev/null &
  sim=$!
  while [ ! -s "$dir/ready" ]; do sleep 0.05; done
  QT_QPA_PLATFORM=offscreen "$build/bench/vigilantix-bench-relaishub-view" \
    "127.0.0.1:$(cat "$dir/ready")" 0 bench "$seconds"
  kill "$sim"
  wait "$sim" 2>/dev/null || true
}

echo "== answers at once"
run
echo "== answers after 2 s"
run --delay-ms 2000
