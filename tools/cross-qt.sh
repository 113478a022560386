#!/usr/bin/env bash
# Builds a static Qt for 64-bit Windows from Debian's qt6-base source, once,
# into a cache folder outside the checkout, and prints its prefix as the last
# line of standard output. Later runs find it there and only print the prefix.
#
# The folder is named after what decides the result: the source version, the
# configure options and the cross compiler. Only what the window needs is
# built: Core, Gui, Widgets, Test and the windows and offscreen platforms.
#
# Usage: tools/cross-qt.sh
# Environment: JOBS (parallel compile jobs, default nproc),
#              VORLIX_CACHE (default ${XDG_CACHE_HOME:-$HOME/.cache}/vorlix).
# Exit status 0 with the prefix; 3 when it cannot be built here, with the
# reason on standard output as "skipped: ..."; anything else is a failure.
set -euo pipefail
jobs=${JOBS:-$(nproc)}
cache=${VORLIX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorlix}
say() { echo "cross Qt: $*" >&2; }
skip() {
    echo "skipped: the window for Windows ($*)"
    exit 3
}

host_cmake_dir=$(dirname "$(dirname "$(find /usr/lib -path '*/cmake/Qt6HostInfo/Qt6HostInfoConfig.cmake' -print -quit 2>/dev/null)")" 2>/dev/null || true)
[[ -n "$host_cmake_dir" && -d "$host_cmake_dir/Qt6CoreTools" && -d "$host_cmake_dir/Qt6WidgetsTools" ]] ||
    skip "the host's Qt 6 tools are not installed (Debian package qt6-base-dev-tools)"
host_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev 2>/dev/null || true)
[[ -n "$host_version" ]] || skip "the host's Qt 6 (qt6-base-dev) is not installed"

cxx=$(command -v x86_64-w64-mingw32-g++-posix || true)
cc=$(command -v x86_64-w64-mingw32-gcc-posix || true)
[[ -n "$cxx" && -n "$cc" ]] || skip "the mingw-w64 compiler (g++-mingw-w64-x86-64) is not installed"
compiler="$("$cxx" --version | head -1) $(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix 2>/dev/null || true)"

# Tablet events need the wintab headers, which Debian's tarball leaves out.
# The Direct2D 1.1 paint engine is a platform of its own that nobody selects;
# the windows platform's DirectWrite font database stays.
options=(-xplatform win32-g++ -static -release -opensource -confirm-license
    -nomake examples -nomake tests -no-pch
    -no-opengl -no-dbus -no-icu -no-feature-vulkan
    -no-feature-sql -no-feature-network -no-feature-printsupport -no-feature-concurrent
    -no-feature-xml -no-feature-tabletevent -no-feature-direct2d1_1
    -no-feature-jpeg -no-feature-gif
    -qt-zlib -qt-libpng -qt-freetype -qt-harfbuzz -qt-pcre -qt-doubleconversion)
toolchain="set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $cc)
set(CMAKE_CXX_COMPILER $cxx)
set(CMAKE_RC_COMPILER $(command -v x86_64-w64-mingw32-windres || echo x86_64-w64-mingw32-windres))
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)"

key=$(printf '%s\n' "$host_version" "${options[*]}" "$toolchain" "$compiler" | sha256sum | cut -c1-12)
version=${host_version%%+*}
prefix="$cache/qt-$version-win64-static-$key"
if [[ -f "$prefix/.complete" ]]; then
    echo "$prefix"
    exit 0
fi

mkdir -p "$cache"
exec 9>"$cache/.qt-build.lock"
if ! flock -n 9; then
    say "another run is building it; waiting"
    flock 9
fi
if [[ -f "$prefix/.complete" ]]; then
    echo "$prefix"
    exit 0
fi

work="$cache/build-qt-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/parts" "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
trap 'rm -rf "$work"' EXIT

# The machine's own Debian archives, asked for sources with a private list
# and state, so nothing of the machine's apt setup changes.
{
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f "$f" ]] && awk 'BEGIN { RS = ""; ORS = "\n\n" }
            /(^|\n)Types:[^\n]*deb/ { gsub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
    done
} >"$work/apt/parts/machine.sources"
{
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f "$f" ]] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f"
    done
} >"$work/apt/sources.list"
apt_options=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=$work/apt/parts"
    -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o Debug::NoLocking=1
    -o APT::Sandbox::User=root)

say "first build for Windows into $prefix; it takes minutes (about 4 on 15 cores, 17 on 2)"
say "fetching Debian's qt6-base $host_version source"
apt-get "${apt_options[@]}" -q update >"$work/apt.log" 2>&1 || true
(cd "$work/src" && apt-get "${apt_options[@]}" -q source --download-only "qt6-base=$host_version") \
    >>"$work/apt.log" 2>&1 || {
    tail -5 "$work/apt.log" >&2
    skip "Debian's qt6-base $host_version source is not reachable with apt"
}
tarball=$(find "$work/src" -maxdepth 1 -name 'qt6-base_*.orig.tar.*' -print -quit)
[[ -n "$tarball" ]] || skip "apt fetched no qt6-base source tarball"
say "unpacking $(basename "$tarball")"
mkdir -p "$work/qtbase"
tar -xf "$tarball" -C "$work/qtbase" --strip-components=1
rm -f "$tarball"

printf '%s\n' "$toolchain" >"$work/toolchain.cmake"
mkdir -p "$work/build"
say "configuring (about a minute; log in $work/configure.log while it runs)"
(cd "$work/build" && "$work/qtbase/configure" -prefix "$prefix" "${options[@]}" \
    -qt-host-path /usr -- -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir") >"$work/configure.log" 2>&1 || {
    tail -30 "$work/configure.log" >&2
    say "configure failed"
    exit 1
}

say "compiling with $jobs jobs"
# Ninja's [done/total] lines, shortened to a line every 5 % on screen.
set +e
cmake --build "$work/build" --parallel "$jobs" 2>&1 | tee "$work/build.log" | {
    shown=0
    while IFS= read -r line; do
        [[ "$line" =~ ^\[([0-9]+)/([0-9]+)\] ]] || continue
        p=$((100 * BASH_REMATCH[1] / BASH_REMATCH[2]))
        if ((p >= shown + 5)); then
            shown=$((p - p % 5))
            say "$(printf '%3d %% (%d of %d steps, %d s)' "$p" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" "$SECONDS")"
        fi
    done
}
status=${PIPESTATUS[0]}
set -e
if ((status != 0)); then
    grep -m 20 -B 2 -A 10 'error' "$work/build.log" >&2 || tail -30 "$work/build.log" >&2
    say "compiling failed"
    exit 1
fi
say "installing"
cmake --install "$work/build" >"$work/install.log" 2>&1 || {
    tail -20 "$work/install.log" >&2
    exit 1
}
printf 'source qt6-base %s\ncompiler %s\noptions %s\n' "$host_version" "$compiler" "${options[*]}" >"$prefix/.complete"
say "done: $(du -sh "$prefix" | cut -f1) in $prefix"
echo "$prefix"
