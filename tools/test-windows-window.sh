#!/usr/bin/env bash
# The real vorlix.exe under wine on a virtual X display, driven as a user
# would with xdotool (tools/window-driver.sh), every file it writes compared
# byte for byte with what vorlix-search.exe writes. Started from a folder
# with a Cyrillic and CJK name, it starts with its initial rows; Run is
# pressed on the tool bar and the list is saved with Save List through the
# save dialog the program shows on Windows: the saved file must equal
# EXPECTED_LIST. Edit > All rows shows every row after the twelfth and
# MinRun is typed into its cell (tools/window-checks.sh). Then it loads the
# SNES sample's configuration with a wrong PtrSize from a folder of its own,
# where the File row names the image relative to it; Search > Guess
# encoding, Use, Run and Save List must write what `vorlix-search.exe
# --guess -o g.cfg` followed by `vorlix-search.exe g.cfg -o list.txt`
# writes, File > Export's four items what `vorlix-search.exe g.cfg --table
# TABLE --format atlas|csv|json|dump -o` writes for the table that the
# configuration's TableFile row names, and Search > Show hits... must list
# the csv's hits. Each shipped sample configuration is loaded from its
# folder and run, and Search > Find text... and Use must write the table and
# set the rows that `vorlix-search.exe --find-text WORD -o game.cfg` writes.
# Usage: tools/test-windows-window.sh WIN_BUILD_DIR EXPECTED_LIST
set -euo pipefail
cd "$(dirname "$0")/.."
tools=$(pwd)/tools
win=$(cd "${1:?usage: test-windows-window.sh WIN_BUILD_DIR EXPECTED_LIST}" && pwd)
expected=${2:?usage: test-windows-window.sh WIN_BUILD_DIR EXPECTED_LIST}
check_name="window check"
exe="$win/bin/vorlix.exe"
search="$win/bin/vorlix-search.exe"
for file in "$exe" "$search" "$win/bin/sample-lorom.cfg"; do
    [[ -f "$file" ]] || { echo "FAIL: $check_name: $file is not built" >&2; exit 1; }
done
for tool in Xvfb xdotool xclip; do
    command -v "$tool" >/dev/null || { echo "FAIL: $check_name: $tool is not installed" >&2; exit 1; }
done
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo "$(dirname "$(readlink -f "$wine")")/wineserver")
[[ -x "$wine" && -x "$wineserver" ]] || { echo "FAIL: $check_name: wine64 is not installed" >&2; exit 1; }

work="$win/window-check"
rm -rf "$work"
mkdir -p "$work"
program_log="$work/program.log"
window_class='^vorlix\.exe$'
# shellcheck source=tools/window-driver.sh
source "$tools/window-driver.sh"
# shellcheck source=tools/window-checks.sh
source "$tools/window-checks.sh"
program_name=vorlix.exe
search_name=vorlix-search.exe
# The tests' wine prefix (tools/wine-run.sh), made once for the build; the
# check runs after them, so it ends nothing of theirs.
export WINEPREFIX="$win/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

xvfb_pid=
program_pid=
finish() {
    [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null
    "$wineserver" -k 2>/dev/null
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
}
trap finish EXIT
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    mkdir -p "$WINEPREFIX"
    DISPLAY='' "$wine" wineboot --init >/dev/null 2>&1 || true
    "$wineserver" -w
fi
windows_path() { echo "Z:${1//\//\\}"; }
program_path() { windows_path "$1"; }
search() { "$tools/wine-run.sh" "$WINEPREFIX" "$search" "$@"; }

# The configuration, beside its image and table, with rows that find
# nothing like the pointers; and what vorlix-search.exe makes of it, in a
# folder of its own. The sample's lines end in CR LF, as the window saves
# them.
snes="$work/snes"
mkdir -p "$snes" "$work/expected"
cp "$win/bin/sample-lorom.sfc" "$win/bin/sample-lorom.tbl" "$snes/"
{
    sed 's/^PtrSize=[^\r]*/PtrSize=1/' "$win/bin/sample-lorom.cfg"
    printf 'TableFile=sample-lorom.tbl\r\n'
} >"$snes/wrong.cfg"
grep -q $'^File=sample-lorom.sfc\r$' "$snes/wrong.cfg" || fail "sample-lorom.cfg names its image otherwise"
grep -q $'^PtrSize=1\r$' "$snes/wrong.cfg" || fail "sample-lorom.cfg has no PtrSize row"
(
    cd "$work/expected"
    cp "$snes/sample-lorom.sfc" .
    run() { "$tools/wine-run.sh" "$WINEPREFIX" "$search" "$@"; }
    run --guess "$(windows_path "$snes/wrong.cfg")" -o g.cfg >/dev/null
    run g.cfg -o list.txt
    run "$(windows_path "$snes/wrong.cfg")" -o wrong.txt
    # The window's row holds the table's path as resolved on loading, and
    # the script names the table by it.
    run g.cfg --table "$(windows_path "$snes/sample-lorom.tbl")" --format atlas -o atlas.txt
) >"$work/expected.log" 2>&1 || fail "vorlix-search.exe could not make the expected files: $(cat "$work/expected.log")"
guessed_list="$work/expected/list.txt"
[[ -s "$guessed_list" ]] || fail "the rows of vorlix-search.exe --guess find nothing"
! cmp -s "$guessed_list" "$work/expected/wrong.txt" ||
    fail "the wrong rows find the same list as the guessed ones"

start_display

# A copy of the program in a folder named outside the ANSI code page, with
# the sample beside it: the window must find the sample there and open it.
# wine takes Unix paths in the Unix locale, UTF-8 here.
home="$work/Анна 日本"
mkdir -p "$home"
cp "$exe" "$win/bin/sample.gba" "$home/"
(cd "$home" && LC_ALL=C.UTF-8 exec "$wine" vorlix.exe) >"$work/program.log" 2>&1 &
program_pid=$!

find_main 90
echo "vorlix.exe shows its window (448 x $((kClientHeight + menu_height)) with the menu bar)."

# A search of the sample ends at once, but no window shows when.
saved="$work/PtrList.txt"
click_run
save_list_until "$expected" "$saved" "$(windows_path "$saved")"
echo "vorlix.exe, started in $(basename "$home"), finds its sample; Run, then Save List through the save dialog, writes the $(grep -c . "$saved") lines of vorlix-search.exe -o byte for byte."
check_all_rows "$expected" 2 "$work/all-rows"

load_configuration "$(windows_path "$snes/wrong.cfg")"
guess_and_use
click_run
save_list_until "$guessed_list" "$work/guessed.txt" "$(windows_path "$work/guessed.txt")"
echo "vorlix.exe: Load configuration, Guess encoding, Use, Run and Save List write the $(grep -c . "$guessed_list") lines of vorlix-search.exe --guess -o and -o byte for byte."
export_file a "Atlas script" "$work/expected/atlas.txt" "$work/atlas.txt" "$(windows_path "$work/atlas.txt")"
echo "vorlix.exe: File > Export > Atlas script writes the $(wc -c <"$work/atlas.txt") bytes of vorlix-search.exe --table --format atlas -o."
check_exports "$work/expected/g.cfg" "$snes/sample-lorom.tbl" "$work/exports"
check_hits "$work/exports/expected/hits.csv" "$work/hits"
check_samples "$win/bin" "$work/samples"
check_find_text "$win/bin/sample-text.gba" "Rest north" "$work/find-text"
