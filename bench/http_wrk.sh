#!/usr/bin/env bash
# The status server under load: the real service program with N events (default 1000),
# checks running every 2 s, and wrk with 16 connections for 10 s against the status text
# and the status page with a valid login; then 10 s of requests without a login, and one
# valid request afterwards to show the service is unharmed.
#   bench/http_wrk.sh BUILD_DIR [N]
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
n=${2:-1000}
command -v wrk >/dev/null || { echo "needs wrk (apt-get install wrk)" >&2; exit 1; }
dir=$(mktemp -d /tmp/vx-http-bench.XXXXXX)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cp "$build/service/VigilantixExe" "$dir/"
"$build/bench/vigilantix-bench-http-setup" "$dir" "$n" "$port"
VIGILANTIX_REGISTRY=$dir/registry.db VIGILANTIX_SERVICE_DIR=$dir/services \
  VIGILANTIX_MINUTE_MS=2000 "$dir/VigilantixExe" >"$dir/out.txt" 2>&1 &
pid=$!
url=http://127.0.0.1:$port
for _ in $(seq 100); do
  curl -s -o /dev/null -u web:pw "$url/getautostatus.app" && break
  sleep 0.1
done
sleep 3  # the first checks have run and some events stand in alert
auth="Authorization: Basic $(printf 'web:pw' | base64)"
echo "status text: $(curl -s -u web:pw "$url/getautostatus.app" | wc -c) bytes," \
  "page: $(curl -s -u web:pw "$url/getstatus.html" | wc -c) bytes, $n events"
for path in /getautostatus.app /getstatus.html; do
  echo "== $path, with login"
  wrk -t 2 -c 16 -d 10s --latency -H "$auth" "$url$path"
done
echo "== /getstatus.html, without login"
wrk -t 2 -c 16 -d 10s --latency "$url/getstatus.html"
echo "== afterwards: $(curl -s -o /dev/null -w '%{http_code}' -u web:pw "$url/getstatus.html")" \
  "with login, $(curl -s -o /dev/null -w '%{http_code}' "$url/getstatus.html") without;" \
  "service process alive: $(kill -0 "$pid" 2>/dev/null && echo yes || echo no)," \
  "resident $(awk '/VmRSS/ {print $2, $3}' /proc/$pid/status)"
