#!/usr/bin/env bash
# Starts the best front end that is built: the window when there is a display,
# otherwise the command line on the bundled sample cartridge.
# Usage: tools/run.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
window="$build/bin/vorlix"
cli="$build/bin/vorlix-search"

if [[ -x "$window" && ( -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ) ]]; then
    exec "$window"
fi
if [[ -x "$window" ]]; then
    echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): the window cannot open."
fi
if [[ -x "$cli" ]]; then
    echo "Searching the sample cartridge with vorlix-search and the default parameters:"
    exec "$cli"
fi
echo "No front end is built yet; running the engine's check on the sample cartridge:"
exec "$build/bin/vorlix_engine_tests" --gtest_filter='SampleCartridge.*'
