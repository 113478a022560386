#!/usr/bin/env bash
# Runs a Qt Test program for Windows under wine on Windows's own platform,
# on a virtual X display of its own, at a screen resolution of DPI dots per
# inch, and prints its report (see tools/wine-qtest.sh for why it goes
# through a file). The wine prefix, made on first use, holds the resolution
# in its registry, so each resolution has a prefix of its own.
# Usage: tools/wine-desktop-qtest.sh PREFIX DPI PROGRAM.exe [ARGUMENT...]
set -uo pipefail
prefix=$1
dpi=$2
program=$3
shift 3
tools=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done
work=$(mktemp -d)
xvfb_pid=
finish() {
    WINEPREFIX=$(cd "$prefix" 2>/dev/null && pwd) wineserver -k 2>/dev/null
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT

# The prefix, and its resolution, before the display exists: the console
# runs need none.
"$tools/wine-run.sh" "$prefix" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
    /d "$dpi" /f >/dev/null 2>&1 || { echo "FAIL: cannot set $dpi dpi in $prefix" >&2; exit 1; }

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    sleep 0.1
done
[[ -s "$work/display" ]] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }

report="$work/report.txt"
WINE_RUN_DISPLAY=":$(head -1 "$work/display")" VORLIX_TEST_DPI=$dpi "$tools/wine-run.sh" "$prefix" \
    "$program" -platform windows "$@" -o "$report,txt" &
run_pid=$!
wait $run_pid
status=$?
cat "$report" 2>/dev/null
exit $status
