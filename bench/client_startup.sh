#!/usr/bin/env bash
# Time from process start to the client's login window shown: Pultaris in a sample
# installation (the service program beside it, its version in the registry as a running
# service leaves it), started RUNS times (default 20). VIGILANTIX_CLIENT_BENCH=1 makes
# Pultaris end as soon as its event loop runs with the login window shown, so the wall time
# of the whole process is the figure (plus the process's exit). Target: under 0.5 s.
#   bench/client_startup.sh BUILD_DIR [RUNS] [PLATFORM]
# PLATFORM is the Qt platform: offscreen (default) or xcb (start under xvfb-run).
# NO_SERVER_VERSION=1 leaves the registry without the service's version.
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
runs=${2:-20}
platform=${3:-offscreen}
dir=$(mktemp -d /tmp/vx-client-bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT
cp "$build/client/Pultaris" "$build/service/VigilantixExe" "$dir/"
"$build/tools/vigilantix-make-sample" "$dir" 2525 >/dev/null
export VIGILANTIX_REGISTRY=$dir/registry.db VIGILANTIX_SERVICE_DIR=$dir/services
# A running service keeps its version in the registry; without it the main window (created
# before the login window is first drawn) starts the service program once to ask.
if [ "${NO_SERVER_VERSION:-0}" != 1 ]; then
  "$build/tools/vigilantixctl" reg set 'HKLM\Software\Ostralis\Vigilantix' ServerVersion V1.04
fi
export VIGILANTIX_CLIENT_BENCH=1 QT_QPA_PLATFORM=$platform
"$dir/Pultaris" 2>/dev/null  # warm the file cache once
times=()
for _ in $(seq "$runs"); do
  t0=$(date +%s%N)
  "$dir/Pultaris" 2>/dev/null
  t1=$(date +%s%N)
  times+=($(((t1 - t0) / 1000)))
done
printf '%s\n' "${times[@]}" | sort -n | awk -v runs="$runs" -v p="$platform" '
  { t[NR] = $1; sum += $1 }
  END { printf "Pultaris start to login shown (%s), %d runs: min %.1f ms, median %.1f ms, max %.1f ms, mean %.1f ms\n",
        p, runs, t[1] / 1000, t[int((NR + 1) / 2)] / 1000, t[NR] / 1000, sum / NR / 1000 }'
