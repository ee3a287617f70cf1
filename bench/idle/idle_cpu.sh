#!/usr/bin/env bash
# An idle screen's cost: starts arena-sim and arena-client --headless, goes to the screen, lets it
# settle, then reads the client's CPU time from /proc over a window in which nothing is touched.
# Prints the share of one core.
#
#   bench/idle/idle_cpu.sh [--bin DIR] [--seconds N] [--settle N] [--screen main|live]
#
# DIR: where arena-client and arena-sim are (default build/bin of this checkout). `live`: the arena
# live screen of the first arena, with no live stream (the simulator runs without RTMP), so
# nothing on it moves but its own blinking hints.
set -euo pipefail
cd "$(dirname "$0")/../.."
BIN=build/bin
SECONDS_WINDOW=10
SETTLE=2
SCREEN=main
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) BIN=$2; shift 2 ;;
    --seconds) SECONDS_WINDOW=$2; shift 2 ;;
    --settle) SETTLE=$2; shift 2 ;;
    --screen) SCREEN=$2; shift 2 ;;
    *) echo "usage: $0 [--bin DIR] [--seconds N] [--settle N] [--screen main|live]" >&2; exit 2 ;;
  esac
done
for b in arena-client arena-sim; do
  [ -x "$BIN/$b" ] || { echo "no $BIN/$b (build first)" >&2; exit 2; }
done

WORK=$(mktemp -d)
SIM_PID=""
CLIENT_PID=""
cleanup() {
  [ -n "$CLIENT_PID" ] && kill "$CLIENT_PID" 2>/dev/null || true
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

mkfifo "$WORK/sim.out"
"$BIN/arena-sim" --port-base 0 --bots 0 --no-rtmp --log "$WORK/sim.log" >"$WORK/sim.out" 2>/dev/null &
SIM_PID=$!
API=""
while read -r line; do
  case "$line" in "web api: "*) API=${line#web api: }; break ;; esac
done <"$WORK/sim.out"
[ -n "$API" ] || { echo "arena-sim did not start" >&2; exit 1; }
cat "$WORK/sim.out" >/dev/null &  # keep the simulator's output drained
BASE=${API%/*}
BASE=${BASE%/*}

# The client holds still on the main screen well past the window, then quits.
TOTAL=$(( SETTLE + SECONDS_WINDOW + 30 ))
case "$SCREEN" in
  main) ROAD='scene CArenaMainScene 30\n' ;;
  live) ROAD='scene CArenaMainScene 30\nkey 35\nscene CRegionScene 15\nwait 1\nkey 35\nscene CArenaLiveSsfivScene 15\n' ;;
  *) echo "unknown screen $SCREEN" >&2; exit 2 ;;
esac
printf "${ROAD}dump %s\nwait %s\nquit\n" "$WORK/ready.json" "$TOTAL" >"$WORK/run.script"
"$BIN/arena-client" --api "$API" --analytics "$BASE/collect" --data "$WORK/data" --device-id idlebench \
  --headless --script "$WORK/run.script" >/dev/null 2>"$WORK/client.err" &
CLIENT_PID=$!

for _ in $(seq 1 600); do
  [ -s "$WORK/ready.json" ] && break
  kill -0 "$CLIENT_PID" 2>/dev/null || { echo "the client ended early:" >&2; cat "$WORK/client.err" >&2; exit 1; }
  sleep 0.1
done
[ -s "$WORK/ready.json" ] || { echo "the main screen did not come up" >&2; exit 1; }
sleep "$SETTLE"

# utime + stime (fields 14 and 15 of /proc/PID/stat, after the parenthesised name) in clock ticks.
ticks() { sed 's/^.*) //' "/proc/$CLIENT_PID/stat" | awk '{print $12 + $13}'; }
HZ=$(getconf CLK_TCK)
t0=$(ticks); s0=$(date +%s.%N)
sleep "$SECONDS_WINDOW"
t1=$(ticks); s1=$(date +%s.%N)
awk -v a="$t0" -v b="$t1" -v hz="$HZ" -v s0="$s0" -v s1="$s1" \
  -v screen="$SCREEN" 'BEGIN { printf "idle_cpu_pct %.2f (%s screen, over %.1f s)\n", 100 * (b - a) / hz / (s1 - s0), screen, s1 - s0 }'
