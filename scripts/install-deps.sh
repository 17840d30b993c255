#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need. Idempotent and
# quiet when everything is present; run as root (or with sudo available).
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ pkg-config git python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libx11-dev libxext-dev libpng-dev zlib1g-dev
  gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu
  libavcodec-dev libavutil-dev libswscale-dev libavformat-dev
  libimgui-dev libfmt-dev libxbyak-dev libcpuinfo-dev libxxhash-dev
  python3-glad libegl-dev libgl-dev libgles-dev mesa-utils
  nettle-dev xvfb xauth
  libegl-mesa0 libgl1-mesa-dri
  glslang-dev libspirv-cross-c-shared-dev
  console-setup-linux
  ffmpeg
  clang libclang-rt-14-dev lld
  time
  glslang-tools spirv-cross
  matchbox-window-manager
  g++-mingw-w64-x86-64-posix wine64 wine libwine
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
