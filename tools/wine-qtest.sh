#!/usr/bin/env bash
# Runs a Qt Test program for Windows under wine (tools/wine-run.sh) on the
# offscreen platform and prints its report. A Windows Qt without a console
# sends the report to the debugger instead of standard output, and wine
# hands no QT_ variable to Windows programs, so the report goes to a file
# that is printed afterwards.
# Usage: tools/wine-qtest.sh PREFIX PROGRAM.exe [ARGUMENT...]
set -uo pipefail
prefix=$1
program=$2
shift 2
report=$(mktemp)
trap 'rm -f "$report"' EXIT
"$(dirname "$0")/wine-run.sh" "$prefix" "$program" -platform offscreen "$@" -o "$report,txt"
status=$?
cat "$report"
exit $status
