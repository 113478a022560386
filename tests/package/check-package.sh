#!/usr/bin/env bash
# Builds the Debian package of a configured and built tree and checks it
# without installing it: the files are there, the desktop entry and the
# manual page are sound, the dependencies were computed, and the packaged
# vorlix-search runs on the packaged sample cartridge.
# Usage: tests/package/check-package.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: check-package.sh BUILD_DIR}" && pwd)

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

rm -f "$build"/package/vorlix_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/package/vorlix_*.deb)
[[ -f "${debs[0]}" ]] || { echo "FAIL: cpack made no vorlix_*.deb" >&2; exit 1; }
deb=${debs[0]}
echo "Checking $deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

# Each program that the tree built is expected in the package with its files.
expected=(usr/share/vorlix/sample.gba usr/share/doc/vorlix/README.md
          usr/share/vorlix/sample-lorom.sfc usr/share/vorlix/sample-lorom.tbl
          usr/share/vorlix/sample-lorom.cfg usr/share/vorlix/sample-gb.gb
          usr/share/vorlix/sample-nes.nes usr/share/vorlix/sample-text.gba)
if [[ -x "$build/bin/vorlix-search" ]]; then
    expected+=(usr/bin/vorlix-search usr/share/man/man1/vorlix-search.1.gz)
fi
window=no
if [[ -x "$build/bin/vorlix" ]]; then
    window=yes
    expected+=(usr/bin/vorlix usr/share/applications/org.vorlix.Vorlix.desktop
               usr/share/icons/hicolor/scalable/apps/org.vorlix.Vorlix.svg)
fi
for file in "${expected[@]}"; do
    [[ -f "$root/$file" ]] || fail "the package lacks /$file"
done
cmp -s "$root/usr/share/vorlix/sample.gba" "$build/share/vorlix/sample.gba" ||
    fail "the packaged sample differs from the built one"

# The build tree's run path must not survive into the package.
for program in "$root"/usr/bin/*; do
    [[ -f "$program" ]] || continue
    if readelf -d "$program" | grep -E 'R(UN)?PATH' | grep -q "$build"; then
        fail "$(basename "$program") still looks for libraries in $build"
    fi
    if ldd "$program" | grep -q 'not found'; then
        fail "$(basename "$program") needs libraries that are not installed"
    fi
done

# Computed dependencies: dpkg-shlibdeps names the C runtime, which nothing in
# the build names by hand; with the window, the C++ runtime and Qt too
# (vorlix-search carries the parts of the C++ library it uses).
depends=$(dpkg-deb -f "$deb" Depends)
needed=()
compgen -G "$root/usr/bin/*" >/dev/null && needed+=(libc6)
# The window draws its icons from SVG through the plugins of libqt6svg6.
[[ $window == yes ]] && needed+=(libstdc++6 libqt6widgets6 libqt6core6 libqt6svg6 qt6-qpa-plugins)
for package in "${needed[@]}"; do
    [[ ",$depends," == *[,\ ]"$package"[\ ,\(]* ]] ||
        fail "Depends does not name $package: $depends"
done
[[ $(dpkg-deb -f "$deb" Package) == vorlix ]] || fail "the package is not named vorlix"

if [[ $window == yes ]]; then
    entry="$root/usr/share/applications/org.vorlix.Vorlix.desktop"
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$entry" || fail "the desktop entry does not validate"
    fi
    exec_line=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [[ -x "$root/usr/bin/$exec_line" ]] || fail "the desktop entry starts '$exec_line', not a packaged program"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ]] ||
        fail "the desktop entry's icon '$icon' is not in the hicolor theme"
    grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ||
        fail "the installed icon is not an SVG picture"
fi

search="$root/usr/bin/vorlix-search"
if [[ -x "$build/bin/vorlix-search" && -x "$search" ]]; then
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
    out=$("$search" --version) || fail "vorlix-search --version failed"
    [[ "$out" == *"$version"* ]] || fail "vorlix-search --version says '$out', not $version"

    # The man page is of this version and covers every option that --help lists.
    page=$(gzip -dc "$root/usr/share/man/man1/vorlix-search.1.gz")
    grep -q "^\.TH .*\"Vorlix $version\"" <<<"$page" ||
        fail "the manual page is not the one of version $version: $(grep '^\.TH' <<<"$page")"
    for option in $("$search" --help | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u); do
        grep -qF -- "${option//-/\\-}" <<<"$page" || grep -qF -- "$option" <<<"$page" ||
            fail "the manual page does not mention $option"
    done
    if command -v groff >/dev/null; then
        warnings=$(groff -man -Tutf8 -ww -z <<<"$page" 2>&1)
        [[ -z "$warnings" ]] || fail "the manual page has roff warnings: $warnings"
    fi

    # Without a configuration the packaged program searches the packaged
    # sample, found beside its own folder, and finds what the built one finds;
    # without that sample it finds none elsewhere.
    expected_out=$(cd / && "$build/bin/vorlix-search")
    packaged_out=$(cd / && "$search") || fail "the packaged vorlix-search failed on its sample"
    [[ "$packaged_out" == "$expected_out" ]] || fail "the packaged vorlix-search finds other pointers"
    [[ -n "$packaged_out" ]] || fail "the packaged vorlix-search found nothing in the sample"
    mv "$root/usr/share/vorlix/sample.gba" "$root/sample.moved"
    if (cd / && "$search" >/dev/null 2>&1); then
        fail "the packaged vorlix-search searched a sample outside the package"
    fi
    mv "$root/sample.moved" "$root/usr/share/vorlix/sample.gba"
fi

if ((failures > 0)); then
    echo "$failures package check(s) failed" >&2
    exit 1
fi
echo "Package check passed: $(basename "$deb"), Depends: $depends"
