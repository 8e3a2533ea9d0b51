#!/usr/bin/env bash
# Installs what is missing, builds, lays out a sample installation in ./sample-install,
# starts a mail catcher for it and runs the watcher service in the foreground until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
bash scripts/install-deps.sh
bash scripts/build.sh build -DVIGILANTIX_TESTS=OFF

dir=$top/sample-install
mkdir -p "$dir/mails"
cp build/service/VigilantixExe build/client/Pultaris build/tools/vigilantixctl "$dir/"
free_port() {  # $1: tcp or udp
  /usr/bin/python3 -c 'import socket, sys
s = socket.socket(type=socket.SOCK_DGRAM if sys.argv[1] == "udp" else socket.SOCK_STREAM)
s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' "$1"
}
port=$(free_port tcp)
http_port=$(free_port tcp)
build/tools/vigilantix-make-sample "$dir" "$port" "$http_port"
export VIGILANTIX_REGISTRY=$dir/registry.db
export VIGILANTIX_SERVICE_DIR=$dir/service-state
# Port 514 is the syslog default; the sample takes a free one so it runs beside a system
# logger and without root.
export VIGILANTIX_SYSLOG_PORT=$(free_port udp)

ready=$dir/.catcher-ready
rm -f "$ready"
# Its own session, so Ctrl-C stops the service but not the catcher of its stop mail.
setsid /usr/bin/python3 tools/smtp-catcher/smtp_catcher.py --port "$port" \
  --maildir "$dir/mails" --ready-file "$ready" >"$dir/catcher.log" 2>&1 &
catcher=$!
trap 'kill "$catcher" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "$ready" ] && break; sleep 0.1; done
[ -e "$ready" ] || { echo "the mail catcher did not start; see $dir/catcher.log" >&2; exit 1; }

cat <<EOT

Sample installation: $dir
  main log:  $dir/VigilantixMain.log
  mails:     $dir/mails/   (one .eml file per mail, caught on 127.0.0.1:$port)
  sample user for the status pages and the client: admin / vigilantix
  status page: http://127.0.0.1:$http_port/getstatus.html   (status text: /getautostatus.app)
  syslog:    logger --udp --rfc3164 --server 127.0.0.1 --port $VIGILANTIX_SYSLOG_PORT 'Hallo'
             files one line per message in $dir/Syslogs/
VigilantixExe runs in the foreground; Ctrl-C stops it (the stop mail lands in mails/ too).

EOT
trap 'true' INT
"$dir/VigilantixExe" || true
sleep 0.5
echo
echo "Stopped. Mails caught so far:"
ls -1 "$dir/mails"
