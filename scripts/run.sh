#!/usr/bin/env bash
# Installs what is missing, builds, and shows what the build offers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build -DVIGILANTIX_TESTS=OFF
./build/tools/vigilantixctl --help
