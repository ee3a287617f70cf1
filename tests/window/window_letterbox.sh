#!/usr/bin/env bash
# arena-client in a real window on Xvfb, against arena-sim: once the main screen is up, the window
# is resized by the X server to a square (1000x1000: bars above and below the 16:9 picture), the
# screen is read off the X server, and a real X click goes where the Rules button is seen. The
# rules screen must open; a click on a bar must reach nothing. Usage: window_letterbox.sh BUILD_DIR OUT_DIR
# [FIRST LAST] (the X display numbers to try: tests run at once need ranges of their own)
set -euo pipefail
build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v xwininfo >/dev/null \
  || { echo "window letterbox: needs xvfb, xdotool and x11-utils" >&2; exit 1; }
fail() { echo "window letterbox: $*" >&2; exit 1; }

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

. "$(dirname "$0")/xvfb.sh"
start_xvfb "${3:-141}" "${4:-190}" 1280x1024x24 "$out/xvfb.log" || fail "no X server could be started"

"$build/bin/arena-sim" --port-base 0 --log "$out/arena-sim.log" >"$out/sim.out" &
pids+=($!)
api=""
for _ in $(seq 1 300); do api=$(sed -n 's/^web api: //p' "$out/sim.out"); [ -n "$api" ] && break; sleep 0.1; done
[ -n "$api" ] || fail "arena-sim did not start"

rm -f "$out"/*.json "$out/go-bar" "$out/go-rules"
cat >"$out/road.script" <<SCRIPT
scene CArenaMainScene 60
wait 0.8
dump $out/main.json
await $out/go-bar 60
wait 0.5
dump $out/after-bar.json
await $out/go-rules 60
scene ArenaRuleScene 20
dump $out/rules.json
quit
SCRIPT
rm -rf "$out/data"
# A sanitizer build reports what the windowing system's libraries leak; those are not ours.
here="$(cd "$(dirname "$0")" && pwd)"
LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/../e2e/lsan-window.supp" \
SDL_AUDIODRIVER=dummy "$build/bin/arena-client" --api "$api" --analytics "${api%/api}/collect" --data "$out/data" \
  --script "$out/road.script" >"$out/client.out" 2>&1 &
client=$!
pids+=($client)

wait_for() {
  for _ in $(seq 1 1200); do
    [ -e "$1" ] && return 0
    kill -0 "$client" 2>/dev/null || fail "the client ended early (see $out/client.out)"
    sleep 0.05
  done
  fail "the client did not reach $(basename "$1")"
}
wait_for "$out/main.json"
# The renderer asked for (SDL_RENDER_DRIVER) is the one the window draws with.
renderer=$(sed -n 's/.*GLView: renderer \([A-Za-z0-9_]*\).*/\1/p' "$out/client.out" | head -n 1)
[ -z "${SDL_RENDER_DRIVER:-}" ] || [ "$renderer" = "$SDL_RENDER_DRIVER" ] \
  || fail "the window draws with '$renderer', not $SDL_RENDER_DRIVER (see $out/client.out)"
win=$(xdotool search --sync --onlyvisible --pid "$client" | head -n 1)
[ -n "$win" ] || fail "no window"
xdotool windowsize --sync "$win" 1000 1000 2>/dev/null || xdotool windowsize "$win" 1000 1000
for _ in $(seq 1 200); do
  geometry=$(xwininfo -id "$win" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
  [ "$geometry" = "1000x1000" ] && break
  sleep 0.05
done
[ "$geometry" = "1000x1000" ] || fail "the window is $geometry, not 1000x1000"
read -r left top < <(xwininfo -id "$win" | awk '/Absolute upper-left X:/{x=$4} /Absolute upper-left Y:/{y=$4} END{print x, y}')

# Where the picture must be: 1280x720 scaled by 1000/1280 is 1000x563, 218 pixels of bar above.
scale_num=1000; scale_den=1280; bar=218
read -r bx by < <(python3 - "$out/main.json" <<'PY'
import json, sys
def find(n):
    if n.get("name") == "button_arenaregionscene_rule": return n
    for c in n.get("children", []):
        f = find(c)
        if f: return f
b = find(json.load(open(sys.argv[1]))["tree"])
print(round(b["wx"]), round(b["wy"]))
PY
)
# The Rules button's centre as seen in the window (design y grows upwards).
cx=$(( bx * scale_num / scale_den ))
cy=$(( bar + (720 - by) * 563 / 720 ))
sleep 0.5  # let the resized window show a frame (only for the screenshot below)
ffmpeg -loglevel error -y -f x11grab -video_size 1280x1024 -i "$DISPLAY" -frames:v 1 "$out/window-resized.png" || true

# A click on the bar above the button first: nothing opens.
xdotool mousemove --window "$win" "$cx" $(( bar / 2 )) click 1
touch "$out/go-bar"
wait_for "$out/after-bar.json"
grep -q '"scene": *"CArenaMainScene"' "$out/after-bar.json" || fail "a click on the bar opened something"
# Then on the button where it is seen.
xdotool mousemove --window "$win" "$cx" "$cy" click 1
touch "$out/go-rules"
wait_for "$out/rules.json"
wait "$client" || fail "the client's script failed (see $out/client.out)"
echo "window letterbox: ok (clicked $cx,$cy in a 1000x1000 window at $left,$top; renderer $renderer)"
