#!/usr/bin/env bash
# Runs a Windows console program under wine without a display, in the given
# wine prefix, which is created on first use. Used as the cross build's
# emulator, so parallel test runs may start at the same time.
# Usage: tools/wine-run.sh PREFIX PROGRAM.exe [ARGUMENT...]
# Environment: WINE_RUN_DISPLAY, the X display of a program that shows
#              windows (none by default).
set -euo pipefail
prefix=$1
shift

wine=$(command -v wine64 || command -v wine || true)
if [[ -z "$wine" && -x /usr/lib/wine/wine64 ]]; then
    wine=/usr/lib/wine/wine64
fi
if [[ -z "$wine" ]]; then
    echo "wine-run.sh: wine64 is not installed (Debian package wine64)" >&2
    exit 127
fi

mkdir -p "$prefix"
export WINEPREFIX=$(cd "$prefix" && pwd)
export WINEDEBUG=-all
# Console programs need no display; an empty DISPLAY keeps wineboot from
# looking for one, and the overrides keep it from offering Mono and Gecko.
export DISPLAY=
unset WAYLAND_DISPLAY
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    (
        flock 9
        if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
            "$wine" wineboot --init >/dev/null 2>&1 || true
            wineserver=$(command -v wineserver || echo "$(dirname "$wine")/wineserver")
            "$wineserver" -w 2>/dev/null || true
        fi
    ) 9>"$WINEPREFIX.lock"
fi

# Wine's own fonts (Debian package fonts-wine) in the prefix's font folder,
# where wine finds them: Tahoma, the dialog font of Windows, and the others
# Windows users have. Without them the window draws in whatever the host
# offers.
fonts=/usr/share/wine/fonts
if [[ -d "$fonts" && ! -f "$WINEPREFIX/drive_c/windows/Fonts/tahoma.ttf" ]]; then
    (
        flock 9
        mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
        cp -n "$fonts"/*.ttf "$fonts"/*.fon "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    ) 9>"$WINEPREFIX.lock"
fi

# A program that shows windows is given its display here, after the prefix.
exec env DISPLAY="${WINE_RUN_DISPLAY:-}" "$wine" "$@"
