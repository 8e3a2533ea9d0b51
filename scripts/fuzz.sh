#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while:
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-120}
shift || true
targets=("$@")
# Without names: every reader of outside input.
[ ${#targets[@]} -gt 0 ] || targets=(events profile benutzer unscramble mask icmp_reply usbio_unscramble
  usbio_batch relaishub_sim unescape syslog syslog_escape basicauth requesthead remoteservices eventfilter versionsfile relaisport)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVIGILANTIX_FUZZ=ON -DVIGILANTIX_TESTS=OFF >/dev/null
cmake --build build-fuzz --target $(printf 'fuzz_%s ' "${targets[@]}")
for t in "${targets[@]}"; do
  corpus=fuzz-corpus/$t
  mkdir -p "$corpus"
  seeds=tests/fuzz/seeds/$t
  [ -d "$seeds" ] || seeds=
  echo "== fuzz_$t for ${secs}s =="
  ./build-fuzz/tests/fuzz/fuzz_$t -max_total_time="$secs" -print_final_stats=1 "$corpus" $seeds
done
