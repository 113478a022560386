#!/usr/bin/env bash
# The real vorlix on a virtual X display, driven as a user would with
# xdotool (tools/window-driver.sh): started in one folder, it loads the SNES
# sample's configuration with a wrong PtrSize from another, where the File
# row names the image relative to it; Search > Guess encoding, Use, Run and
# Save List must then write what `vorlix-search --guess -o g.cfg` followed
# by `vorlix-search g.cfg -o list.txt` writes, byte for byte, and File >
# Export > Atlas script what `vorlix-search g.cfg --table TABLE --format
# atlas -o` writes for the table that the configuration's TableFile row
# names.
# Usage: tools/test-window-e2e.sh BUILD_DIR
# Exits with 77 after a "skipped:" line where Xvfb or xdotool is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
tools=$(pwd)/tools
build=$(cd "${1:?usage: test-window-e2e.sh BUILD_DIR}" && pwd)
check_name="window check"
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || {
        echo "skipped: the window check of vorlix ($tool is not installed; make deps installs it)"
        exit 77
    }
done
program="$build/bin/vorlix"
search="$build/bin/vorlix-search"
samples="$build/share/vorlix"
for file in "$program" "$search" "$samples/sample-lorom.cfg"; do
    [[ -e "$file" ]] || { echo "FAIL: $check_name: $file is not built" >&2; exit 1; }
done

work="$build/window-e2e"
rm -rf "$work"
mkdir -p "$work/start" "$work/roms" "$work/expected"
program_log="$work/program.log"
window_class='^vorlix$'
# shellcheck source=tools/window-driver.sh
source "$tools/window-driver.sh"

xvfb_pid=
program_pid=
finish() {
    [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
}
trap finish EXIT

# The configuration, beside its image and table, with rows that find
# nothing like the pointers; and what the command line makes of it.
roms="$work/roms"
cp "$samples/sample-lorom.sfc" "$samples/sample-lorom.tbl" "$roms/"
# The sample's lines end in CR LF, as the window saves them.
{
    sed 's/^PtrSize=[^\r]*/PtrSize=1/' "$samples/sample-lorom.cfg"
    printf 'TableFile=sample-lorom.tbl\r\n'
} >"$roms/wrong.cfg"
grep -q $'^File=sample-lorom.sfc\r$' "$roms/wrong.cfg" || fail "sample-lorom.cfg names its image otherwise"
grep -q $'^PtrSize=1\r$' "$roms/wrong.cfg" || fail "sample-lorom.cfg has no PtrSize row"
(
    cd "$work/expected"
    "$search" --guess "$roms/wrong.cfg" -o g.cfg >/dev/null
    cp "$roms/sample-lorom.sfc" .
    "$search" g.cfg -o list.txt
    "$search" "$roms/wrong.cfg" -o wrong.txt
    # The window's row holds the table's path as resolved on loading, and
    # the script names the table by it.
    "$search" g.cfg --table "$roms/sample-lorom.tbl" --format atlas -o atlas.txt
) || fail "vorlix-search could not make the expected files"
expected_list="$work/expected/list.txt"
[[ -s "$expected_list" ]] || fail "vorlix-search --guess rows find nothing"
! cmp -s "$expected_list" "$work/expected/wrong.txt" ||
    fail "the wrong rows find the same list as the guessed ones"

start_display
mkdir -m 700 "$work/runtime"
(cd "$work/start" && exec env -u QT_QPA_PLATFORMTHEME -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
    XDG_RUNTIME_DIR="$work/runtime" "$program") >"$program_log" 2>&1 &
program_pid=$!

find_main 60
load_configuration "$roms/wrong.cfg"
guess_and_use
click_run
save_list_until "$expected_list" "$work/saved.txt" "$work/saved.txt"
echo "vorlix: Load configuration, Guess encoding, Use, Run and Save List write the $(grep -c . "$expected_list") lines of vorlix-search --guess -o and -o byte for byte."
export_atlas "$work/expected/atlas.txt" "$work/atlas.txt" "$work/atlas.txt"
echo "vorlix: File > Export > Atlas script writes the $(wc -c <"$work/atlas.txt") bytes of vorlix-search --table --format atlas -o."
