#!/usr/bin/env bash
# The road as a user meets it: arena-client in a real window on an X server (Xvfb), driven by real
# X key presses (xdotool, through the XTEST extension), against arena-sim: the main screen, Enter
# into the open game's arena list, Enter into arena 101, the live picture under the overlay, Back
# for the fight alone. The client's script only waits for screens and takes screenshots; every key
# comes from the X server. Usage: window_road.sh BUILD_DIR OUT_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "window road: needs xvfb and xdotool" >&2; exit 1; }

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

# An X server on a free display number.
. "$(dirname "$0")/../window/xvfb.sh"
start_xvfb 90 140 1280x720x24 "$out/xvfb.log" || { echo "window road: no X server could be started" >&2; exit 1; }

sim_out="$out/sim.out"
"$build/bin/arena-sim" --port-base 0 --bots 2 --log "$out/arena-sim.log" >"$sim_out" &
pids+=($!)
api=""
for _ in $(seq 1 300); do api=$(sed -n 's/^web api: //p' "$sim_out"); [ -n "$api" ] && break; sleep 0.1; done
[ -n "$api" ] || { echo "window road: arena-sim did not start" >&2; exit 1; }

sync() { echo "dump $out/sync-$1.json"; }
cat >"$out/road.script" <<EOF
scene CArenaMainScene 60
wait 1
shot $out/window-1-main.png
$(sync main)
scene CRegionScene 30
until item_regionlay_0 20
wait 0.5
shot $out/window-2-arenalist.png
$(sync list)
scene CArenaLiveSsfivScene 30
until sprite_arenalive_video 30
wait 3
shot $out/window-3-live.png
$(sync live)
until panel_arenalivessfiv_top 10
wait 1.5
shot $out/window-4-fight-only.png
quit
EOF
rm -f "$out"/sync-*.json
# A sanitizer build reports what the windowing system's libraries leak; those are not ours.
here="$(cd "$(dirname "$0")" && pwd)"
LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan-window.supp" \
SDL_AUDIODRIVER=dummy "$build/bin/arena-client" --api "$api" --analytics "${api%/api}/collect" \
  --data "$out/client-data" --script "$out/road.script" >"$out/client.out" 2>&1 &
client=$!
pids+=($client)

# Waits for the client to reach a point of its script, then presses a key in its window.
press_at() {
  local point="$1" key="$2"
  for _ in $(seq 1 1200); do
    [ -e "$out/sync-$point.json" ] && break
    kill -0 "$client" 2>/dev/null || { echo "window road: the client ended before '$point' (see client.out)" >&2; exit 1; }
    sleep 0.05
  done
  [ -e "$out/sync-$point.json" ] || { echo "window road: the client did not reach '$point'" >&2; exit 1; }
  local win
  win=$(xdotool search --sync --onlyvisible --pid "$client" | head -n 1)
  xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
  xdotool key --delay 120 "$key"
}
press_at main Return
press_at list Return
press_at live Escape
status=0
wait "$client" || status=$?
echo "window road: client status $status; screenshots in $out/window-*.png"
exit $status
