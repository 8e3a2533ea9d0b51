#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer tree, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

bash scripts/build.sh build-asan -DVIGILANTIX_SANITIZE=ON -DVIGILANTIX_TESTS=ON
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$(nproc)"

bash scripts/build.sh build -DVIGILANTIX_TESTS=ON
echo "== tests =="
ctest --test-dir build --output-on-failure -j "$(nproc)"
