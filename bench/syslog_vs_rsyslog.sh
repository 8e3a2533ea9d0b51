#!/usr/bin/env bash
# The same syslog load against the real VigilantixExe and against the machine's rsyslogd, each
# filing one file per host and day; prints the lines each stored.
#   bench/syslog_vs_rsyslog.sh [BUILD_DIR] [COUNT] [RATES...]
# BUILD_DIR (default build-rel) holds service/VigilantixExe and
# bench/vigilantix-bench-syslog; COUNT defaults to 200000; RATES (per second, 0 = unpaced)
# default to 50000 100000 200000 0. rsyslogd comes from Debian's rsyslog package
# (apt-get install -y rsyslog); it runs in the foreground with a configuration of its own: one
# UDP input on a free loopback port, nothing else. RSYSLOG_RCVBUF sets its socket receive
# buffer (default 8m, as ours; "" leaves rsyslog's own default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-rel}
count=${2:-200000}
shift $(($# > 2 ? 2 : $#))
rates=("$@")
[ ${#rates[@]} -gt 0 ] || rates=(50000 100000 200000 0)
rcvbuf=${RSYSLOG_RCVBUF-8m}

bench=$PWD/$build/bench/vigilantix-bench-syslog
exe=$PWD/$build/service/VigilantixExe
rsyslogd=$(command -v rsyslogd || true)
[ -x "$bench" ] && [ -x "$exe" ] || { echo "build $build first" >&2; exit 1; }
[ -n "$rsyslogd" ] || { echo "rsyslogd missing: apt-get install -y rsyslog" >&2; exit 1; }

work=$(mktemp -d /tmp/vx-syslog-bench.XXXXXX)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("", 0)); print(s.getsockname()[1])'
}

wait_bound() {
  for _ in $(seq 100); do
    ss -uln "sport = :$1" | grep -q ":$1 " && return 0
    sleep 0.1
  done
  echo "nothing listens on UDP port $1" >&2
  return 1
}

udp_drops() {
  nstat -az UdpRcvbufErrors | awk '/UdpRcvbufErrors/ {print $2}'
}

run_ours() {
  local rate=$1 dir=$work/vx-$1 port
  port=$(free_port)
  mkdir -p "$dir/syslog"
  cp "$exe" "$dir/"
  printf '[SYSLOG]\r\naktiv=1\r\nLogDir=%s\r\n' "$dir/syslog/" >"$dir/Konfig.cfg"
  VIGILANTIX_SYSLOG_PORT=$port VIGILANTIX_REGISTRY=$dir/registry.db \
    VIGILANTIX_SERVICE_DIR=$dir/services VIGILANTIX_SERVICE_STATE_FILE=$dir/state \
    "$dir/VigilantixExe" >"$dir/output.txt" 2>&1 &
  pid=$!
  wait_bound "$port"
  "$bench" send "$port" "$count" "$rate" >&2
  "$bench" count "$dir/syslog"
  kill -TERM "$pid"
  wait "$pid" || true
  pid=
}

run_rsyslog() {
  local rate=$1 dir=$work/rs-$1 port buf=
  port=$(free_port)
  mkdir -p "$dir/logs" "$dir/spool"
  [ -z "$rcvbuf" ] || buf="rcvbufSize=\"$rcvbuf\""
  cat >"$dir/rsyslog.conf" <<EOF
global(workDirectory="$dir/spool")
module(load="imudp")
input(type="imudp" address="127.0.0.1" port="$port" ruleset="bench" $buf)
template(name="perHostDay" type="string" string="$dir/logs/%HOSTNAME% %\$DAY%_%\$MONTH%_%\$YEAR%.log")
ruleset(name="bench") {
  action(type="omfile" dynaFile="perHostDay" dynaFileCacheSize="100")
}
EOF
  "$rsyslogd" -n -f "$dir/rsyslog.conf" -i "$dir/rsyslogd.pid" >"$dir/output.txt" 2>&1 &
  pid=$!
  wait_bound "$port"
  "$bench" send "$port" "$count" "$rate" >&2
  "$bench" count "$dir/logs"
  kill -TERM "$pid"
  wait "$pid" || true
  pid=
}

printf '%-10s %12s %12s %12s %12s\n' rate sent VigilantixExe rsyslogd "kernel drops"
for rate in "${rates[@]}"; do
  d0=$(udp_drops)
  run_ours "$rate" >"$work/ours"
  d1=$(udp_drops)
  run_rsyslog "$rate" >"$work/theirs"
  d2=$(udp_drops)
  ours=$(tail -n 1 "$work/ours")
  theirs=$(tail -n 1 "$work/theirs")
  label=$rate
  [ "$rate" != 0 ] || label=unpaced
  printf '%-10s %12s %12s %12s %5s / %-5s\n' "$label" "$count" "$ours" "$theirs" \
    $((d1 - d0)) $((d2 - d1))
done
