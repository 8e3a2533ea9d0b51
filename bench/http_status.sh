#!/usr/bin/env bash
# The status server against clients that never log in, and beside Debian's nginx serving
# the very same bytes as static files. Starts the real service program with N events
# (default 1000, checks every 2 s, every tenth in alert) and nginx-light on two free ports.
#   bench/http_status.sh BUILD_DIR [N]
# 1. requests per second with wrk (2 threads, 16 connections, 10 s) for the status text and
#    the status page, ours and nginx's, and ours with gzip;
# 2. while 150 connections from 127.0.0.2 send one byte a second and 100 sit idle, the time
#    a logged-in request from 127.0.0.1 takes;
# 3. resident memory of the service at rest, and after 4 requests of 60 MB of header lines.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?build dir}" && pwd)
n=${2:-1000}
for tool in wrk nginx curl; do
  command -v $tool >/dev/null || { echo "needs $tool (apt-get install wrk nginx-light curl)" >&2; exit 1; }
done
dir=$(mktemp -d /tmp/vx-http-bench.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
rss() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
rate() { awk '/Requests\/sec/ {print $2}'; }

port=$(free_port)
cp "$build/service/VigilantixExe" "$dir/"
"$build/bench/vigilantix-bench-http-setup" "$dir" "$n" "$port"
VIGILANTIX_REGISTRY=$dir/registry.db VIGILANTIX_SERVICE_DIR=$dir/services \
  VIGILANTIX_MINUTE_MS=2000 "$dir/VigilantixExe" >"$dir/out.txt" 2>&1 &
vx=$!
pids+=("$vx")
url=http://127.0.0.1:$port
for _ in $(seq 100); do
  curl -s -o /dev/null -u web:pw "$url/getautostatus.app" && break
  sleep 0.1
done
sleep 4  # the first checks have run and some events stand in alert

# nginx serves what the service answers, byte for byte, as static files.
nport=$(free_port)
mkdir -p "$dir/www" "$dir/nginx"
curl -s -u web:pw -o "$dir/www/getstatus.html" "$url/getstatus.html"
curl -s -u web:pw -o "$dir/www/getautostatus.app" "$url/getautostatus.app"
cat >"$dir/nginx/nginx.conf" <<CONF
user root;
worker_processes 2;
daemon off;
pid $dir/nginx/nginx.pid;
error_log $dir/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log $dir/nginx/access.log;
  client_body_temp_path $dir/nginx;
  server {
    listen 127.0.0.1:$nport;
    root $dir/www;
    default_type text/html;
  }
}
CONF
nginx -p "$dir/nginx" -c "$dir/nginx/nginx.conf" &
pids+=("$!")
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$nport/getstatus.html" && break; sleep 0.1; done

echo "$n events: status text $(stat -c %s "$dir/www/getautostatus.app") bytes," \
  "page $(stat -c %s "$dir/www/getstatus.html") bytes; service resident at rest $(rss "$vx") kB"
auth="Authorization: Basic $(printf 'web:pw' | base64)"
for path in /getautostatus.app /getstatus.html; do
  ours=$(wrk -t 2 -c 16 -d 10s -H "$auth" "$url$path" | rate)
  theirs=$(wrk -t 2 -c 16 -d 10s "http://127.0.0.1:$nport$path" | rate)
  gz=$(wrk -t 2 -c 16 -d 10s -H "$auth" -H "Accept-Encoding: gzip" "$url$path" | rate)
  echo "$path: ours $ours/s, nginx $theirs/s, ratio" \
    "$(awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "%.2f", a / b}'); ours with gzip $gz/s"
done
log_before=$(stat -c %s "$dir/VigilantixMain.log")
nolog=$(wrk -t 2 -c 16 -d 5s "$url/getstatus.html" | rate)
echo "without login (401): $nolog/s for 5 s; the main log grew by" \
  "$(( $(stat -c %s "$dir/VigilantixMain.log") - log_before )) bytes"

echo "== 150 dribbling and 100 idle connections from 127.0.0.2"
/usr/bin/python3 "$here/http_attack.py" hold 127.0.0.1 "$port" 127.0.0.2 150 100 45 &
attack=$!
pids+=("$attack")
sleep 5
echo "connections the server holds: $(ss -Htn state established "( sport = :$port )" | wc -l)"
for i in 1 2 3; do
  echo "logged-in request from 127.0.0.1: $(curl -s -o /dev/null --max-time 10 -u web:pw \
    -w '%{http_code} in %{time_total} s' "$url/getstatus.html" || echo 'no answer within 10 s')"
  sleep 3
done
wait "$attack" || true

echo "== 4 requests of 60 MB of header lines"
before=$(rss "$vx")
for i in 1 2 3 4; do /usr/bin/python3 "$here/http_attack.py" flood 127.0.0.1 "$port" 60; done
sleep 1
after=$(rss "$vx")
echo "resident before $before kB, after $after kB, growth $(( (after - before) / 1024 )) MB;" \
  "afterwards: $(curl -s -o /dev/null -w '%{http_code}' -u web:pw "$url/getstatus.html") with login," \
  "service alive: $(kill -0 "$vx" 2>/dev/null && echo yes || echo no)"
