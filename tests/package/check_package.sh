#!/usr/bin/env bash
# tests/package/check_package.sh SOURCE_DIR WORK_DIR VERSION
# Builds the Debian package in WORK_DIR/build the way `make package` does, lists
# it, runs lintian where it is installed, lints the manual page, installs into
# a DESTDIR and runs the installed door's --version and --help.
set -uo pipefail
source_dir="$1"
work="$2"
version="$3"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$work/destdir"
mkdir -p "$work"
deb="$("$source_dir/packaging/build_deb.sh" "$work/build" 4)" || { echo "FAIL: the package did not build"; exit 1; }
expected="$work/build/quill_${version}_$(dpkg --print-architecture).deb"
[ "$deb" = "$expected" ] && [ -f "$deb" ] || { echo "FAIL: no $expected (got '$deb')"; exit 1; }

# The CHANGELOG's top entry is the version the package carries.
top="$(sed -n 's/^## \([0-9][0-9.]*\) (.*/\1/p' "$source_dir/CHANGELOG.md" | head -n 1)"
[ "$top" = "$version" ] || fail "CHANGELOG.md's top entry is '$top', the project version $version"

# The guide's install section shows the version the door reports.
grep -q "^quill --version  *# quill $version\$" "$source_dir/docs/SYSOP.md" ||
    fail "docs/SYSOP.md's 'quill --version' line does not say quill $version"

echo "--- dpkg-deb -I"
dpkg-deb -I "$deb"
[ "$(dpkg-deb -f "$deb" Package)" = quill ] || fail "Package is not quill"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"
depends="$(dpkg-deb -f "$deb" Depends)"
# Each name whole, with or without a version after it (libtelnet2 has none).
depends_on() { [[ ", $depends," == *", $1 "* || ", $depends," == *", $1,"* ]]; }
for lib in libc6 libncursesw6 libtelnet2; do
    depends_on "$lib" || fail "Depends lacks $lib: $depends"
done
# The C++ runtime is linked in (its relocated pages were most of an idle
# door's cost; docs/ARCHITECTURE.md): a Depends on it would mean it is not.
for lib in libstdc++6 libgcc-s1; do
    depends_on "$lib" && fail "Depends has $lib, which the door links in: $depends"
done
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 3 ] || fail "no extended description"

echo "--- dpkg-deb -c"
listing="$(dpkg-deb -c "$deb")"
echo "$listing"
for path in ./usr/bin/quill ./usr/share/man/man1/quill.1.gz ./usr/share/doc/quill/copyright \
            ./usr/share/doc/quill/changelog.gz ./usr/share/doc/quill/README.md \
            ./usr/share/doc/quill/SYSOP.md ./usr/share/doc/quill/examples/QUILL.CFG \
            ./usr/share/doc/quill/examples/WELCOME.SCR ./usr/share/doc/quill/examples/start.sh \
            ./usr/share/doc/quill/examples/probe.sh ./usr/share/doc/quill/images/welcome-ansi.png \
            ./usr/share/doc/quill/examples/dropfiles/ansi/DOOR.SYS; do
    grep -q " $path\$" <<<"$listing" || fail "the package lacks $path"
done
grep -v ' \./usr/' <<<"$listing" | grep -q . && fail "the package has files outside /usr"

if command -v lintian >/dev/null; then
    echo "--- lintian"
    lintian --fail-on error "$deb" 2>&1 | grep -v '^running with root privileges'
    [ "${PIPESTATUS[0]}" -eq 0 ] || fail "lintian reports errors"
else
    echo "--- lintian is not installed: skipped"
fi

echo "--- mandoc -T lint"
if ! command -v mandoc >/dev/null; then
    fail "mandoc is not installed (scripts/install-deps.sh installs it)"
elif ! mandoc -T lint -W warning "$source_dir/docs/quill.1"; then
    fail "mandoc finds faults in docs/quill.1"
fi

echo "--- DESTDIR install"
DESTDIR="$work/destdir" cmake --install "$work/build" >/dev/null || fail "cmake --install failed"
door="$work/destdir/usr/bin/quill"
answer="$("$door" --version)"
status=$?
echo "$answer"
[ "$status" -eq 0 ] && [ "$answer" = "quill $version" ] ||
    fail "installed quill --version said '$answer' (status $status)"

help="$("$door" --help)"
status=$?
[ "$status" -eq 0 ] || fail "installed quill --help: status $status"
guide="$(grep -o '/[^ ]*/SYSOP\.md' <<<"$help")"
[ "$guide" = /usr/share/doc/quill/SYSOP.md ] && [ -f "$work/destdir$guide" ] ||
    fail "--help names the guide as '$guide', which the package does not install"
rendered="$(MANWIDTH=80 man --warnings -l "$work/destdir/usr/share/man/man1/quill.1.gz" 2>&1 >/dev/null)"
[ -z "$rendered" ] || fail "man -l warns: $rendered"

# Every QUILL_ setting the door reads is documented where a sysop looks.
for name in $(grep -rhoE '"QUILL_[A-Z0-9_]+"' "$source_dir/src" | tr -d '"' | sort -u); do
    grep -q "$name" <<<"$help" || fail "--help does not mention $name"
    grep -q "$name" "$source_dir/docs/quill.1" || fail "the manual page does not mention $name"
    grep -q "$name" "$source_dir/docs/SYSOP.md" || fail "docs/SYSOP.md does not mention $name"
done

echo "$failures failures"
[ "$failures" -eq 0 ]
