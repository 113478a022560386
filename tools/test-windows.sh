#!/usr/bin/env bash
# Cross-builds Vorlix for 64-bit Windows with mingw-w64, the window included
# where a static Qt for Windows can be built (tools/cross-qt.sh), runs the
# tests under wine, searches the sample cartridge with vorlix-search.exe,
# comparing its findings with the native program's when that is built, drives
# the real vorlix.exe on a virtual display (tools/test-windows-window.sh), and
# packs the zip.
# Usage: tools/test-windows.sh WIN_BUILD_DIR [NATIVE_BUILD_DIR]
# Environment: JOBS (parallel jobs, default nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
win=${1:?usage: test-windows.sh WIN_BUILD_DIR [NATIVE_BUILD_DIR]}
native=${2:-}
jobs=${JOBS:-$(nproc)}
started=$SECONDS

gui=OFF
qt=
set +e
qt_out=$(JOBS=$jobs tools/cross-qt.sh)
qt_status=$?
set -e
case $qt_status in
0)
    qt=$(tail -1 <<<"$qt_out")
    gui=ON
    ;;
3) echo "$qt_out" ;;
*)
    echo "FAIL: the static Qt for Windows did not build" >&2
    exit 1
    ;;
esac

cmake -S . -B "$win" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLIX_BUILD_GUI=$gui -DVORLIX_WINDOWS_QT="$qt" \
    -DVORLIX_BUILD_BENCH=OFF
cmake --build "$win" -j "$jobs"
# Now and then wine does not start a program when many start at once; a test
# that failed so runs once more, by name. Any other failure fails the run.
tools/rerun-wine-starts.sh ctest "$win" -j "$jobs"

exe="$win/bin/vorlix-search.exe"
if [[ ! -f "$exe" ]]; then
    echo "vorlix-search.exe is not built yet; the tests ran, the search is left out."
    exit 0
fi
run() { tools/wine-run.sh "$win/wine" "$@"; }

# Windows programs end their lines with CR LF; the findings are the same.
found=$(run "$exe" | tr -d '\r')
count=$(grep -c . <<<"$found" || true)
((count > 0)) || { echo "FAIL: vorlix-search.exe found nothing in the sample" >&2; exit 1; }
if [[ -n "$native" && -x "$native/bin/vorlix-search" ]]; then
    if ! diff <("$native/bin/vorlix-search") <(echo "$found") >/dev/null; then
        echo "FAIL: vorlix-search.exe and the native vorlix-search find different pointers" >&2
        exit 1
    fi
    echo "vorlix-search.exe finds the $count lines the native program finds."
else
    echo "vorlix-search.exe found $count lines in the sample (no native build to compare)."
fi

# The same search with the sample named by a Windows path: drive, backslashes.
sample=$(cd "$win/bin" && pwd)/sample.gba
windows_path="Z:${sample//\//\\}"
by_path=$(run "$exe" --set "File=$windows_path" | tr -d '\r')
[[ "$by_path" == "$found" ]] || {
    echo "FAIL: vorlix-search.exe --set File=$windows_path finds other pointers" >&2
    exit 1
}
# A configuration file in a folder of its own, as the window saves it (CR LF),
# once with a relative File path, taken from the file's folder, and once with
# a drive path.
cfgdir="$win/cfg"
mkdir -p "$cfgdir/roms"
cp "$sample" "$cfgdir/roms/sample.gba"
write_cfg() {
    printf '%s\r\n' "File=$1" 'TextBlockOffset=$21E4C4' 'TextBlockSize=$DB0' 'TextMultiply=4' \
        'StopData=00' 'PtrBlockOffset=$21F274' 'PtrBlockSize=$1A7C' 'PtrSize=4' \
        'PtrReference=$F8000000' 'PtrStep=4' 'PtrInterval=0' 'Motorola=False' >"$2"
}
write_cfg 'roms\sample.gba' "$cfgdir/relative.cfg"
write_cfg "$windows_path" "$cfgdir/drive.cfg"
for cfg in relative drive; do
    cfg_path="Z:$(cd "$cfgdir" && pwd | tr / '\\')\\$cfg.cfg"
    by_cfg=$(run "$exe" "$cfg_path" | tr -d '\r')
    [[ "$by_cfg" == "$found" ]] || {
        echo "FAIL: vorlix-search.exe $cfg_path finds other pointers" >&2
        exit 1
    }
done
# Names outside the ANSI code page: a Cyrillic folder and a CJK file name,
# in --set, in a configuration file's File row (UTF-8) and for -o. wine
# reads the command line in the Unix locale, so that one is UTF-8 here.
wide_dir="$cfgdir/Проба"
mkdir -p "$wide_dir"
cp "$sample" "$wide_dir/日本語.gba"
wide_win="Z:$(cd "$wide_dir" && pwd | tr / '\\')"
write_cfg '日本語.gba' "$wide_dir/設定.cfg"
by_wide=$(LC_ALL=C.UTF-8 run "$exe" --set "File=$wide_win\\日本語.gba" | tr -d '\r')
[[ "$by_wide" == "$found" ]] || {
    echo "FAIL: vorlix-search.exe --set File=$wide_win\\日本語.gba finds other pointers" >&2
    exit 1
}
by_wide_cfg=$(LC_ALL=C.UTF-8 run "$exe" "$wide_win\\設定.cfg" | tr -d '\r')
[[ "$by_wide_cfg" == "$found" ]] || {
    echo "FAIL: vorlix-search.exe $wide_win\\設定.cfg finds other pointers" >&2
    exit 1
}
LC_ALL=C.UTF-8 run "$exe" -q "$wide_win\\設定.cfg" -o "$wide_win\\Список.txt" || {
    echo "FAIL: vorlix-search.exe -o $wide_win\\Список.txt failed" >&2
    exit 1
}
[[ "$(tr -d '\r' <"$wide_dir/Список.txt")" == "$found" ]] || {
    echo "FAIL: vorlix-search.exe -o did not write $wide_dir/Список.txt with the pointers" >&2
    exit 1
}
echo "vorlix-search.exe opens and writes files named in Cyrillic and CJK."
# Writing the list: created, then replaced in place, with CR LF as Save List
# writes it, the same bytes as the native program's.
list="$cfgdir/PtrList.txt"
list_win="Z:$(cd "$cfgdir" && pwd | tr / '\\')\\PtrList.txt"
echo "an older list" >"$list"
for round in 1 2; do
    run "$exe" -q -o "$list_win" || { echo "FAIL: vorlix-search.exe -o $list_win failed" >&2; exit 1; }
done
expected_list=$(printf '%s\r\n' $found | od -An -tx1)
[[ "$(od -An -tx1 "$list")" == "$expected_list" ]] || {
    echo "FAIL: vorlix-search.exe -o wrote other bytes than one line per pointer with CR LF" >&2
    exit 1
}
if [[ -n "$native" && -x "$native/bin/vorlix-search" ]]; then
    "$native/bin/vorlix-search" -q -o "$cfgdir/native.txt"
    cmp -s "$list" "$cfgdir/native.txt" || {
        echo "FAIL: the list files of vorlix-search.exe and vorlix-search differ" >&2
        exit 1
    }
fi
leftovers=$(find "$cfgdir" -maxdepth 1 -type f ! -name '*.cfg' ! -name PtrList.txt ! -name native.txt)
[[ -z "$leftovers" ]] || { echo "FAIL: writing the list left files behind: $leftovers" >&2; exit 1; }

programs=(vorlix-search.exe)
if [[ $gui == ON ]]; then
    programs+=(vorlix.exe)
    # Once more only when wine did not start vorlix.exe, as with the tests above.
    if ! tools/test-windows-window.sh "$win" "$list"; then
        message=$(tools/rerun-wine-starts.sh check "$win/window-check/program.log") || exit 1
        echo "Running the window check once more: wine did not start vorlix.exe ($message)"
        tools/test-windows-window.sh "$win" "$list"
    fi
fi

# Everything linked in: the programs import nothing but Windows's own DLLs.
for program in "${programs[@]}"; do
    imports=$(x86_64-w64-mingw32-objdump -p "$win/bin/$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
    [[ -n "$imports" ]] || { echo "FAIL: objdump lists no imports of $program" >&2; exit 1; }
    foreign=$(grep -viE '^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|uxtheme|dwmapi|shcore|imm32|winmm|ws2_32|version|shlwapi|uuid|setupapi|wtsapi32|netapi32|userenv|dwrite|d2d1|d3d9|d3d11|dxgi|authz|mpr|rpcrt4|msvcrt|api-ms-win-[a-z0-9-]+)\.dll$' <<<"$imports" || true)
    [[ -z "$foreign" ]] || { echo "FAIL: $program needs DLLs that Windows does not have: $foreign" >&2; exit 1; }
    echo "$program imports only Windows DLLs: $(tr '\n' ' ' <<<"$imports")"
done
if [[ $gui == ON ]]; then
    # The icon, the version and the manifest that asks for the visual styles.
    resources=$(wrestool -l "$win/bin/vorlix.exe")
    for kind in group_icon version; do
        grep -q "type=$kind" <<<"$resources" || { echo "FAIL: vorlix.exe has no $kind resource" >&2; exit 1; }
    done
    wrestool -x --raw --type=24 --name=1 "$win/bin/vorlix.exe" | tr -s ' \n' ' ' |
        grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' ||
        { echo "FAIL: vorlix.exe has no manifest asking for the common controls 6.0.0.0" >&2; exit 1; }
    echo "vorlix.exe carries its icon, version and manifest."
fi

# The zip: the programs, the sample and the README.
rm -rf "$win/package"
(cd "$win" && cpack -G ZIP >/dev/null)
zip=$(find "$win/package" -maxdepth 1 -name '*.zip' -print -quit)
[[ -n "$zip" ]] || { echo "FAIL: cpack made no zip" >&2; exit 1; }
listing=$(unzip -Z1 "$zip")
for file in "${programs[@]}" sample.gba README.md; do
    grep -qE "^[^/]+/$file\$" <<<"$listing" || { echo "FAIL: $(basename "$zip") lacks $file" >&2; exit 1; }
done
echo "Packed $zip: $(grep -v '/$' <<<"$listing" | sed 's|^[^/]*/||' | tr '\n' ' ')"
echo "Windows test passed in $((SECONDS - started)) s."
