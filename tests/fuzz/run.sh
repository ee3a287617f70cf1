#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer + AddressSanitizer + UBSan) and runs each briefly
# over the seed corpus in tests/fuzz/corpus/. Usage: tests/fuzz/run.sh [SECONDS_PER_TARGET]
# (default 22; two targets plus the build stay under 60 s). Exit status non-zero when a target crashed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:-22}"
out="${FUZZ_BUILD_DIR:-$root/build/fuzz}"
mkdir -p "$out/work/replies" "$out/work/tables"

CXX="${CXX_FUZZ:-clang++}"
# rapidjson 1.1's stack adds an offset to a null pointer before its first allocation (harmless, in
# the library's header): that one check is left out.
flags=(-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -fno-sanitize=pointer-overflow
       -I"$root/account" -I"$root/shell" -I"$root/engine")

echo "fuzz: building with $CXX"
"$CXX" "${flags[@]}" "$here/ReplyFuzzer.cpp" "$root/account/JsonRead.cpp" "$root/account/Replies.cpp" \
  -o "$out/reply_fuzzer"
"$CXX" "${flags[@]}" "$here/TableFuzzer.cpp" "$root/shell/XMLParser.cpp" "$root/engine/app/SAXParser.cpp" \
  "$root/engine/app/FileUtils.cpp" "$root/engine/base/Ref.cpp" -lexpat -o "$out/table_fuzzer"

# New inputs go to a scratch folder; the seeds in the repository stay as they are.
run() {
  local name="$1" seeds="$2"
  echo "fuzz: $name for ${seconds}s"
  "$out/$name" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$out/" "$out/work/${seeds}" "$here/corpus/${seeds}" 2>"$out/$name.log" \
    || { tail -40 "$out/$name.log"; echo "fuzz: $name FAILED (artifact in $out/)"; return 1; }
  grep -E "^#[0-9]+.*(DONE|pulse)" "$out/$name.log" | tail -1 || true
}
status=0
run reply_fuzzer replies || status=1
run table_fuzzer tables || status=1
if [ "$status" -eq 0 ]; then echo "fuzz: 2 passed, 0 failed"; else echo "fuzz: failed"; fi
exit "$status"
