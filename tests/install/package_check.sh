#!/usr/bin/env bash
# Builds the Debian package with CPack into a temporary folder and checks it: the library
# dependencies come from what the programs link (dpkg-shlibdeps), the run-time ones are declared,
# the files are where a user's system expects them, and the client unpacked anywhere runs.
# Usage: package_check.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/arena-package.XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }

(cd "$work" && cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/out/zarno-arena_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package was made"

depends=$(dpkg-deb -f "$deb" Depends)
# What the client links (found by dpkg-shlibdeps, not written by hand) and what it only runs.
for lib in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libsdl2-image-2.0-0 libcurl4 libsqlite3-0 libexpat1 libavcodec libavformat libswscale; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
for run in fonts-dejavu-core nginx libnginx-mod-rtmp; do
  grep -q "$run" <<<"$depends" || fail "Depends lacks the run-time $run: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = zarno-arena ] || fail "the package is not named zarno-arena"

dpkg-deb -c "$deb" >"$work/files"
for f in ./usr/bin/arena-client ./usr/bin/arena-sim ./usr/share/zarno-arena/res/string/strings.xml \
         ./usr/share/applications/zarno-arena.desktop ./usr/share/icons/hicolor/256x256/apps/zarno-arena.png \
         ./usr/share/doc/zarno-arena/README.md; do
  grep -q " $f\$" "$work/files" || fail "$f is not in the package"
done
if grep -q "_CPack_Packages\|$build" "$work/files"; then fail "the package holds build paths"; fi

# Unpacked under any root, the client still finds its resources (it only needs its own folder).
dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/arena-client" --version | grep -q "^arena-client [0-9]" || fail "the unpacked client does not run"
echo quit >"$work/quit.script"
# Through a pipe: its reader ends only when the client's log copier has written its last line.
(cd "$work" && SDL_AUDIODRIVER=dummy "$work/root/usr/bin/arena-client" --headless --data "$work/data" \
   --script "$work/quit.script" 2>&1 | cat >"$work/client.out") || { cat "$work/client.out" >&2; fail "the unpacked client did not start"; }
grep -q "resources: $work/root/usr/share/zarno-arena\$" "$work/client.out" \
  || fail "the unpacked client did not take the resources beside it: $(grep resources: "$work/client.out" || true)"
echo "package check: ok ($(basename "$deb"))"
