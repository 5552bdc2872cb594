#!/usr/bin/env bash
# Installs, quietly and only when missing, the Debian packages that the build,
# the tests, the fuzzers, the Debian package and make screenshots need.
set -euo pipefail

packages=(cmake make g++ libgtest-dev libncurses-dev libtelnet-dev tmux python3 python3-pyte
          python3-dbfread clang libclang-rt-14-dev dpkg-dev file lintian mandoc man-db strace
          util-linux mount iproute2 faketime ansilove python3-pil fonts-dejavu-core logrotate)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq >/dev/null
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
