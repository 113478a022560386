#!/usr/bin/env bash
# The real vorlix.exe under wine on a virtual X display, driven as a user
# would: started from a folder with a Cyrillic and CJK name, it starts with
# its initial rows, Run is pressed on the tool bar, the list is saved with
# Save List through the save dialog the program shows on Windows, and the
# saved file must equal EXPECTED_LIST byte for byte.
# Usage: tools/test-windows-window.sh WIN_BUILD_DIR EXPECTED_LIST
set -euo pipefail
cd "$(dirname "$0")/.."
win=$(cd "${1:?usage: test-windows-window.sh WIN_BUILD_DIR EXPECTED_LIST}" && pwd)
expected=${2:?usage: test-windows-window.sh WIN_BUILD_DIR EXPECTED_LIST}
exe="$win/bin/vorlix.exe"
[[ -f "$exe" ]] || { echo "FAIL: $exe is not built" >&2; exit 1; }
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo "$(dirname "$(readlink -f "$wine")")/wineserver")
[[ -x "$wine" && -x "$wineserver" ]] || { echo "FAIL: wine64 is not installed" >&2; exit 1; }

work="$win/window-check"
rm -rf "$work"
mkdir -p "$work"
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
fail() {
    echo "FAIL: window check: $*" >&2
    exit 1
}

if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    mkdir -p "$WINEPREFIX"
    DISPLAY= "$wine" wineboot --init >/dev/null 2>&1 || true
    "$wineserver" -w
fi

# A display of its own, with the first free number that Xvfb finds.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    sleep 0.1
done
[[ -s "$work/display" ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -1 "$work/display")"

# A copy of the program in a folder named outside the ANSI code page, with
# the sample beside it: the window must find the sample there and open it.
# wine takes Unix paths in the Unix locale, UTF-8 here.
home="$work/Анна 日本"
mkdir -p "$home"
cp "$exe" "$win/bin/sample.gba" "$home/"
(cd "$home" && LC_ALL=C.UTF-8 exec "$wine" vorlix.exe) >"$work/program.log" 2>&1 &
program_pid=$!

# Waits until a visible window whose title matches `pattern` exists and
# prints its id.
wait_window() {
    local pattern=$1 seconds=$2 id
    for _ in $(seq $((seconds * 5))); do
        id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -1 || true)
        [[ -n "$id" ]] && { echo "$id"; return 0; }
        kill -0 "$program_pid" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}
# Waits until the program shows a window besides `main` of at least 300 x
# 200 pixels (not a tool tip) and prints its id. Wine's file dialogs carry no
# title on a display without a window manager.
wait_dialog() {
    local seconds=$1 id w h
    for _ in $(seq $((seconds * 5))); do
        for id in $(xdotool search --onlyvisible --class '^vorlix\.exe$' 2>/dev/null || true); do
            [[ "$id" == "$main" ]] && continue
            read -r w h < <(xdotool getwindowgeometry --shell "$id" 2>/dev/null |
                awk -F= '/WIDTH/ {w = $2} /HEIGHT/ {h = $2} END {print w + 0, h + 0}')
            ((w >= 300 && h >= 200)) && { echo "$id"; return 0; }
        done
        kill -0 "$program_pid" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}
# Clicks at `x`,`y` of the window's client area, below its menu bar. Without
# a window manager the X window of a wine program is its client area with the
# menu bar on top; the client area is 351 pixels high.
click() {
    xdotool mousemove --window "$main" "$1" $(($2 + height - 351)) sleep 0.2 click 1
}

main=$(wait_window '^Vorlix' 90) || fail "vorlix.exe showed no window (log: $work/program.log)"
read -r width height < <(xdotool getwindowgeometry --shell "$main" | awk -F= '/WIDTH/ {w = $2} /HEIGHT/ {h = $2} END {print w, h}')
((width == 448 && height > 351)) || fail "the window is $width x $height pixels, not 448 wide with a menu bar over 351"
echo "vorlix.exe shows its window ($width x $height with the menu bar)."

saved="$work/PtrList.txt"
saved_windows="Z:${saved//\//\\}"
# Run (tool bar, left 41), then Save List (left 96) into the dialog's
# file name box, which has the focus when the dialog opens. A search of the
# sample ends at once; a list saved before the end differs, so the save is
# tried a few times before the check fails.
click 52 13
sleep 1
for attempt in 1 2 3; do
    rm -f "$saved"
    click 107 13
    dialog=$(wait_dialog 30) || fail "Save List opened no save dialog"
    sleep 0.5
    xdotool windowfocus "$dialog"
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 20 "$saved_windows"
    xdotool key Return
    for _ in $(seq 100); do
        [[ -e "$saved" ]] && break
        sleep 0.2
    done
    [[ -e "$saved" ]] || fail "the save dialog wrote no $saved_windows"
    sleep 0.5
    cmp -s "$saved" "$expected" && break
    ((attempt < 3)) || fail "the saved list differs from vorlix-search.exe -o: $(cmp "$saved" "$expected" 2>&1)"
    sleep 2
done
echo "vorlix.exe, started in $(basename "$home"), finds its sample; Run, then Save List through the save dialog, writes the $(grep -c . "$saved") lines of vorlix-search.exe -o byte for byte."
