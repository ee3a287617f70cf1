#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer + AddressSanitizer + UBSan; the CMake project in
# tests/fuzz/cmake/, built in parallel and incrementally) and runs each for a while over its seed
# corpus in tests/fuzz/corpus/, several at once. Exit status non-zero when a target crashed or a
# check broke; the input is left in the build folder.
#
# Usage: tests/fuzz/run.sh [SECONDS_PER_TARGET [TARGET...]]   (default 15 s, every target)
# FUZZ_JOBS: targets run at once (default: half the cores, 2 to 4). FUZZ_BUILD_DIR: build folder.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:-15}"
shift || true
out="${FUZZ_BUILD_DIR:-$root/build/fuzz}"
cores="$(nproc)"
jobs="${FUZZ_JOBS:-$(( cores / 2 < 2 ? 2 : (cores / 2 > 4 ? 4 : cores / 2) ))}"

# target:corpus folder
all=(reply:replies table:tables als:als als_session:als_session gs:gs gs_session:gs_session
     datagram:datagram account:account arena:arena updater:updater layout:layout particle:particle
     fetch:fetch image:image gs_udp:gs_udp server_session:server_session http_request:http_request)
if [ "$#" -gt 0 ]; then
  chosen=()
  for name in "$@"; do
    for entry in "${all[@]}"; do [ "${entry%%:*}" = "$name" ] && chosen+=("$entry"); done
  done
else
  chosen=("${all[@]}")
fi

echo "fuzz: building with ${CXX_FUZZ:-clang++} in $out"
if [ ! -f "$out/build.ninja" ]; then
  cmake -S "$here/cmake" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" >/dev/null
fi
targets=()
for entry in "${chosen[@]}"; do targets+=("${entry%%:*}_fuzzer"); done
cmake --build "$out" --target "${targets[@]}" -- -j"$cores" >"$out/build.log" 2>&1 \
  || { tail -40 "$out/build.log"; echo "fuzz: build FAILED"; exit 1; }

# New inputs go to a scratch folder; the seeds in the repository stay as they are. The headless
# targets draw with SDL's software renderer and need no display.
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# The machine is shared: a smaller quarantine keeps each target near 200 MB instead of 600.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=32}"
run() {
  local name="$1" seeds="$2"
  mkdir -p "$out/work/$name"
  if "$out/${name}_fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=1024 \
       -print_final_stats=1 -artifact_prefix="$out/$name-" "$out/work/$name" "$here/corpus/$seeds" \
       >"$out/$name.log" 2>&1; then
    echo "fuzz: $name passed: $(grep -E '^stat::number_of_executed_units' "$out/$name.log" | awk '{print $2}') runs in ${seconds}s"
  else
    tail -40 "$out/$name.log"
    echo "fuzz: $name FAILED (input in $out/$name-*)"
    return 1
  fi
}

failed=0
running=0
for entry in "${chosen[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=$((failed + 1))
    running=$((running - 1))
  fi
  run "${entry%%:*}" "${entry#*:}" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=$((failed + 1))
  running=$((running - 1))
done
echo "fuzz: $(( ${#chosen[@]} - failed )) passed, $failed failed"
[ "$failed" -eq 0 ]
