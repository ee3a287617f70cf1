#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Idempotent and quiet when everything is present; runs `apt-get update` only when something is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  # packaging (cpack's dependency list from the linked libraries) and the desktop entry's check
  dpkg-dev desktop-file-utils
  # tests and benchmarks (a real window for the windowed road: an X server and X input; a wall
  # clock of the client's own that a test can make jump: faketime)
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool x11-utils python3 faketime
  # the headless tours set the simulator up through its control interface
  curl
  # the glass benchmark's screen probe (XShm grabs, XTest keys)
  libx11-dev libxext-dev libxtst-dev
  # engine
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libcurl4-openssl-dev libsqlite3-dev
  libexpat1-dev fonts-dejavu-core
  # system
  rapidjson-dev default-jdk-headless
  # streaming library and simulator
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libasio-dev libcpp-httplib-dev libx264-dev nginx-light libnginx-mod-rtmp ffmpeg zlib1g-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
