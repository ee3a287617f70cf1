#!/usr/bin/env bash
# The main job: installs what is missing, builds, starts the simulator on loopback and the client
# against it: in a window when a display exists, otherwise the headless tours in scripts/tours/ (each
# in a fresh client, in the order below) that write screenshots into out/. The simulator stops when
# the client ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BIN=${BUILD_DIR:-build}/bin
if [ ! -x "$BIN/arena-client" ] || [ ! -x "$BIN/arena-sim" ]; then
  echo "run.sh: arena-client or arena-sim has not been built" >&2
  exit 1
fi
mkdir -p out

# The simulator on ports of its own choosing; its first lines name them. The headless tours play
# shorter rounds, so that the battle tour's turn in the queue comes and its fight ends in minutes.
SIM_ARGS=()
[ -n "${DISPLAY:-}" ] || SIM_ARGS=(--round 30)
SIM_OUT=$(mktemp)
"$BIN/arena-sim" --port-base 0 --log out/arena-sim.log "${SIM_ARGS[@]}" >"$SIM_OUT" &
SIM_PID=$!
trap 'kill "$SIM_PID" 2>/dev/null || true; wait "$SIM_PID" 2>/dev/null || true; rm -f "$SIM_OUT"' EXIT
API=""
for _ in $(seq 1 150); do
  API=$(sed -n 's/^web api: //p' "$SIM_OUT")
  [ -n "$API" ] && break
  kill -0 "$SIM_PID" 2>/dev/null || { echo "run.sh: arena-sim did not start (see out/arena-sim.log)" >&2; exit 1; }
  sleep 0.1
done
if [ -z "$API" ]; then
  echo "run.sh: arena-sim did not report its web API" >&2
  exit 1
fi
COLLECT="${API%/api}/collect"
PACKAGE="${API%/api}/download/zarno-client.apk"
echo "arena-sim: $API"

status=0
if [ -n "${DISPLAY:-}" ]; then
  "$BIN/arena-client" --api "$API" --analytics "$COLLECT" --client-package "$PACKAGE" --data out/client-data || status=$?
else
  # browse: welcome, main, the browse screens; arena: the live screen; battle: the whole road to play.
  # dialogs: the update's long notes and the download's outcome. A tour's .pre and .post files set
  # the simulator up through its control interface ($CONTROL) before and after it.
  CONTROL="${API%/api}/control"
  for tour in ${TOURS:-dialogs browse arena battle}; do
    script=scripts/tours/$tour.script
    [ -f "$script" ] || continue
    echo "tour: $tour"
    [ -f "scripts/tours/$tour.pre" ] && CONTROL="$CONTROL" bash "scripts/tours/$tour.pre"
    "$BIN/arena-client" --api "$API" --analytics "$COLLECT" --client-package "$PACKAGE" --data out/client-data --headless \
      --script "$script" || { status=$?; echo "tour $tour failed" >&2; break; }
    [ -f "scripts/tours/$tour.post" ] && CONTROL="$CONTROL" bash "scripts/tours/$tour.post"
  done
  echo "screenshots: out/*.png"
fi
exit $status
