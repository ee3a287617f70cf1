#!/usr/bin/env bash
# The main job: installs what is missing, builds, and starts what exists.
# Today that is the engine's sample scene (build/bin/engine-sample): in a window when a display
# exists, otherwise headless, writing a screenshot into out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BIN=${BUILD_DIR:-build}/bin
mkdir -p out
if [ -x "$BIN/engine-sample" ]; then
  if [ -n "${DISPLAY:-}" ]; then
    exec "$BIN/engine-sample"
  fi
  "$BIN/engine-sample" --headless --shot out/engine-sample.png
  echo "screenshot: out/engine-sample.png"
else
  echo "nothing to run yet: the engine sample has not been built" >&2
  exit 1
fi
