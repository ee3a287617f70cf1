#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user of the installed programs
# meets: the layout (programs, resources, documents, desktop entry, icon), --help and --version,
# and the road from an empty folder to the main screen against the installed simulator, with no
# flag pointing at resources and the build and source folders out of reach (an empty file system
# mounted over each, in a mount namespace of the run's own when the machine allows one).
# Usage: install_road.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
source="$(cd "$2" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/arena-install.XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() { echo "install road: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install failed"; }

# The layout.
share="$prefix/share/zarno-arena"
for f in bin/arena-client bin/arena-sim share/zarno-arena/res/string/strings.xml \
         share/zarno-arena/res/version/version.xml share/zarno-arena/res/welcomescene.csb \
         share/zarno-arena/res/general/img/welcome_bk.png share/doc/zarno-arena/README.md \
         share/doc/zarno-arena/automation.md share/applications/zarno-arena.desktop \
         share/icons/hicolor/256x256/apps/zarno-arena.png; do
  [ -s "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/arena-client" ] && [ -x "$prefix/bin/arena-sim" ] || fail "the programs are not executable"
[ ! -e "$share/res/.generated" ] && [ ! -e "$share/res/.copied" ] || fail "the build's stamps were installed"
grep -q '^Exec=arena-client$' "$prefix/share/applications/zarno-arena.desktop" || fail "the desktop entry does not start arena-client"
grep -q '^Icon=zarno-arena$' "$prefix/share/applications/zarno-arena.desktop" || fail "the desktop entry names another icon"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$prefix/share/applications/zarno-arena.desktop"; fi
# Nothing points back into the build: no run path, no library of its own.
for p in arena-client arena-sim; do
  if readelf -d "$prefix/bin/$p" | grep -E 'RPATH|RUNPATH' | grep -q "$build"; then fail "$p keeps a run path into the build"; fi
done

# --version and --help.
want=$(sed -n 's/.*name="versioncode">\([^<]*\)<.*/\1/p' "$share/res/version/version.xml")
[ -n "$want" ] || fail "no versioncode in the installed version table"
got=$("$prefix/bin/arena-client" --version)
[ "$got" = "arena-client $want" ] || fail "--version said '$got', not 'arena-client $want'"
"$prefix/bin/arena-client" --help >"$work/help.txt" || fail "--help failed"
grep -q -- '--version' "$work/help.txt" && grep -q -- '--data DIR' "$work/help.txt" || fail "--help does not list the options"
if "$prefix/bin/arena-client" --no-such-flag 2>/dev/null; then fail "an unknown flag was accepted"; fi

# The road, from an empty folder.
mkdir -p "$work/empty" "$work/out"
cat >"$work/road.script" <<EOF
scene CArenaMainScene 60
dump $work/out/main.json
quit
EOF
cat >"$work/road.sh" <<'INNER'
set -euo pipefail
work="$1" prefix="$2" build="$3" source="$4" hide="$5"
if [ "$hide" = 1 ]; then
  mount -t tmpfs -o size=1m arena-hidden "$build"
  mount -t tmpfs -o size=1m arena-hidden "$source"
  [ -z "$(ls -A "$build")" ] && [ -z "$(ls -A "$source")" ] || { echo "the build is still in reach" >&2; exit 1; }
fi
cd "$work/empty"
"$prefix/bin/arena-sim" --port-base 0 --log "$work/out/sim.log" >"$work/out/sim.out" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null || true; wait $sim 2>/dev/null || true' EXIT
api=""
for _ in $(seq 1 300); do api=$(sed -n 's/^web api: //p' "$work/out/sim.out"); [ -n "$api" ] && break; sleep 0.1; done
[ -n "$api" ] || { echo "the installed arena-sim did not start" >&2; cat "$work/out/sim.out" >&2; exit 1; }
# What the desktop entry runs: the program by name, found on the PATH. Through a pipe, whose reader
# ends only when the client's log copier has written its last line.
PATH="$prefix/bin:/usr/bin:/bin" SDL_AUDIODRIVER=dummy \
  arena-client --headless --api "$api" --analytics "${api%/api}/collect" --data "$work/data" \
  --script "$work/road.script" 2>&1 | cat >"$work/out/client.out" \
  || { echo "the installed client failed" >&2; cat "$work/out/client.out" >&2; exit 1; }
[ -z "$(ls -A "$work/empty")" ] || { echo "the client wrote into the folder it was started from: $(ls -A "$work/empty")" >&2; exit 1; }
INNER
hide=0
if command -v unshare >/dev/null && unshare -m --propagation private true 2>/dev/null; then hide=1; else
  echo "install road: no mount namespace here; the build stays in reach, the resource root is checked instead" >&2
fi
if [ "$hide" = 1 ]; then
  unshare -m --propagation private bash "$work/road.sh" "$work" "$prefix" "$build" "$source" 1 || fail "the road from the prefix failed"
else
  bash "$work/road.sh" "$work" "$prefix" "$build" "$source" 0 || fail "the road from the prefix failed"
fi
grep -q '"scene": *"CArenaMainScene"' "$work/out/main.json" || fail "the main screen was not reached"
# The client's log says which resources it used, and keeps the run in the data folder.
grep -q "resources: $share\$" "$work/out/client.out" || fail "the client did not use the prefix's resources: $(grep resources: "$work/out/client.out" || true)"
ls "$work/data/logs/"arena-client-*.log >/dev/null 2>&1 || fail "no log file in the data folder"
echo "install road: ok ($prefix)"
