#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the player need.
# Does nothing when all of them are present.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config ccache
    clang-14 libclang-rt-14-dev llvm-14 lld-14
    libgtest-dev libgmock-dev libbenchmark-dev
    libsdl2-dev libx11-dev zlib1g-dev librapidxml-dev libgeos-dev
    libxml2-utils xvfb xauth
    # the core X fonts SDL's message box draws with (without them no box shows under Xvfb)
    xfonts-base
    xclip
    # pictures, rendering and fonts
    libpng-dev libswscale-dev libwebp-dev libjpeg62-turbo-dev
    libgl-dev libegl-dev libglew-dev libgl1-mesa-dri mesa-utils
    libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-liberation2
    rapidjson-dev
    # 3D models
    libassimp-dev assimp-utils
    # scripts and sound
    libluajit-5.1-dev luajit
    # the physics module b2: Box2D and the tolua++ runtime (its static archive, over LuaJIT)
    libbox2d-dev libtolua++5.1-dev
    libcurl4-openssl-dev ca-certificates libpcre2-dev
    lua-socket-dev lua-rex-pcre2-dev lua-filesystem-dev
    libvorbis-dev libopusfile-dev libopenal-dev
    libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
    # tools the tests make their pictures and sounds with
    ffmpeg imagemagick webp libjpeg-turbo-progs netpbm pngcheck pigz
    sox vorbis-tools opus-tools fonttools
    # the movie player's language table is generated from it (tools/make-movie-languages.py)
    iso-codes
)

# One query for all of them: a package that is not installed shows another status or none.
declare -A installed=()
while read -r package status; do
    [ "$status" = "install ok installed" ] && installed[$package]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
    [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
