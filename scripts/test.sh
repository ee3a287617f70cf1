#!/usr/bin/env bash
# Installs what is missing, builds, runs the fuzz targets briefly, then every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
FUZZ_BUILD_DIR="${BUILD_DIR:-build}/fuzz" bash tests/fuzz/run.sh "${FUZZ_SECONDS:-15}"
cd "${BUILD_DIR:-build}"
ctest --output-on-failure -j "$(nproc)" --timeout 600
