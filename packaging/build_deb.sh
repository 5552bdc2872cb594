#!/usr/bin/env bash
# packaging/build_deb.sh BUILD_DIR [JOBS]
# Configures BUILD_DIR for the Debian package (installed under /usr, no tests,
# Debian's hardening flags), builds it and runs CPack; prints the package's path.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$1"
jobs="${2:-$(nproc)}"

# Debian's own compiler and linker flags, with every hardening feature on.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

cmake -S "$source_dir" -B "$build_dir" -DQUILL_TESTS=OFF -DQUILL_SANITIZE=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
      "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >/dev/null
cmake --build "$build_dir" -j"$jobs" >/dev/null
(cd "$build_dir" && cpack -G DEB >/dev/null)
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")"
echo "$build_dir/quill_${version}_$(dpkg --print-architecture).deb"
