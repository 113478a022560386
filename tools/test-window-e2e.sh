#!/usr/bin/env bash
# The real vorlix on a virtual X display, driven as a user would with
# xdotool (tools/window-driver.sh), every file it writes compared byte for
# byte with what vorlix-search writes. Started in a folder of its own, it
# shows its window at its size and Run and Save List list the sample's
# initial rows; Edit > All rows shows every row after the twelfth and MinRun
# is typed into its cell (tools/window-checks.sh). It then loads the SNES
# sample's configuration with a wrong PtrSize from another folder, where the
# File row names the image relative to it; Search > Guess encoding, Use, Run
# and Save List must write what `vorlix-search --guess -o g.cfg` followed by
# `vorlix-search g.cfg -o list.txt` writes, File > Export's four items what
# `vorlix-search g.cfg --table TABLE --format atlas|csv|json|dump -o` writes
# for the table that the configuration's TableFile row names, and Search >
# Show hits... must list the csv's hits. Each shipped sample configuration
# is loaded from its folder and run, and Search > Find text... and Use must
# write the table and set the rows that `vorlix-search --find-text WORD -o
# game.cfg` writes.
# Usage: tools/test-window-e2e.sh BUILD_DIR
# Exits with 77 after a "skipped:" line where Xvfb, xdotool or xclip is
# missing.
set -euo pipefail
cd "$(dirname "$0")/.."
tools=$(pwd)/tools
build=$(cd "${1:?usage: test-window-e2e.sh BUILD_DIR}" && pwd)
check_name="window check"
for tool in Xvfb xdotool xclip; do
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
# shellcheck source=tools/window-checks.sh
source "$tools/window-checks.sh"
program_name=vorlix
search_name=vorlix-search
program_path() { echo "$1"; }
search() { "$search" "$@"; }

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
    "$search" -o initial.txt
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
echo "vorlix shows its window (448 x $((kClientHeight + menu_height)) with the menu bar)."
click_run
save_list_until "$work/expected/initial.txt" "$work/initial.txt" "$work/initial.txt"
echo "vorlix: Run and Save List on the initial rows write the $(grep -c . "$work/initial.txt") lines of vorlix-search -o byte for byte."
check_all_rows "$work/expected/initial.txt" 2 "$work/all-rows"

load_configuration "$roms/wrong.cfg"
guess_and_use
click_run
save_list_until "$expected_list" "$work/saved.txt" "$work/saved.txt"
echo "vorlix: Load configuration, Guess encoding, Use, Run and Save List write the $(grep -c . "$expected_list") lines of vorlix-search --guess -o and -o byte for byte."
export_file a "Atlas script" "$work/expected/atlas.txt" "$work/atlas.txt" "$work/atlas.txt"
echo "vorlix: File > Export > Atlas script writes the $(wc -c <"$work/atlas.txt") bytes of vorlix-search --table --format atlas -o."
check_exports "$work/expected/g.cfg" "$roms/sample-lorom.tbl" "$work/exports"
check_hits "$work/exports/expected/hits.csv" "$work/hits"
check_samples "$samples" "$work/samples"
check_find_text "$samples/sample-text.gba" "Rest north" "$work/find-text"
