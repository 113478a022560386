#!/usr/bin/env bash
# Runs the tests of a build whose programs run under wine, and runs once more
# only those that failed because wine did not start them: their output holds
# one of the messages that wine's loader and its client of the wine server
# print, whatever WINEDEBUG says, when a program cannot start (a lost
# connection to a wine server that is starting or ending, a missing part of
# the prefix), and no failed assertion, or nothing at all. A test that failed for any other
# reason fails the run; so does a test that fails again.
#
# Usage: tools/rerun-wine-starts.sh ctest BUILD_DIR [CTEST_ARGUMENT...]
#        tools/rerun-wine-starts.sh check LOG
# `check` succeeds, printing the message, when the output in LOG shows that
# wine did not start the program; it fails otherwise.
set -euo pipefail

# What wine 8 prints to standard error when it cannot start a program or
# loses its wine server while starting one (the strings of its loader,
# ntdll.so and ntdll.dll). With WINEDEBUG=-all nothing else is printed then.
start_failure='^(wine: (failed to start|could not load (kernel32\.dll|ntdll\.so)|could not find BaseThreadInitThunk|failed to create main module|failed to load start\.exe|failed to map the shared user data|__wine_main function not found)|wine client error:|could not exec (wineserver|the wine loader)|for some mysterious reason, the wine server (never started|failed to run)|a wine server seems to be running, but I cannot connect to it|init_first_thread failed)'
# A test program that reports a failed assertion ran: GoogleTest, Qt Test,
# and the scripts' own "FAIL:" lines.
assertion_failed='^\[  FAILED  \] |^FAIL!  : |^FAIL: '

check() {
    local log=$1 found
    if grep -Eq "$assertion_failed" "$log"; then
        return 1
    fi
    found=$(grep -Em1 "$start_failure" "$log") || return 1
    echo "$found"
}

# The output of the test `name` in ctest's log of the last run.
output_of() {
    awk -v name="$2" '
        /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); ours = ($0 == name); next }
        ours && /^Output:$/ { getline; inside = 1; next }
        inside && /^<end of output>$/ { inside = 0; ours = 0 }
        inside { print }
    ' "$1"
}

run_ctest() {
    local build=$1
    shift
    if ctest --test-dir "$build" --output-on-failure "$@"; then
        return 0
    fi
    local failed_list="$build/Testing/Temporary/LastTestsFailed.log"
    local log="$build/Testing/Temporary/LastTest.log"
    [[ -f "$failed_list" && -f "$log" ]] || {
        echo "FAIL: ctest left no list of failed tests in $build/Testing/Temporary" >&2
        return 1
    }
    # The list and log are rewritten by each run; read them before any rerun.
    local entries=() failures=() entry number name output message kept
    mapfile -t entries <"$failed_list"
    output=$(mktemp)
    kept=$(mktemp)
    cp "$log" "$kept"
    for entry in "${entries[@]}"; do
        number=${entry%%:*}
        name=${entry#*:}
        output_of "$kept" "$name" >"$output"
        if [[ ! -s "$output" ]]; then
            # Every test program prints its runner's first line before any
            # case runs; nothing at all is what a program shows whose wine
            # server went away as it started, with no message to say so.
            message="it printed nothing, not even its test runner's first line"
        elif ! message=$(check "$output"); then
            failures+=("$name")
            continue
        fi
        echo "Running $name once more: wine did not start it ($message)"
        # By number: a test's name may hold what a regular expression reads.
        if ! ctest --test-dir "$build" --output-on-failure -I "$number,$number"; then
            failures+=("$name")
        fi
    done
    rm -f "$output" "$kept"
    if ((${#failures[@]} > 0)); then
        printf 'FAIL: %s\n' "${failures[@]}" >&2
        return 1
    fi
}

case ${1:-} in
ctest)
    shift
    run_ctest "${1:?usage: rerun-wine-starts.sh ctest BUILD_DIR [CTEST_ARGUMENT...]}" "${@:2}"
    ;;
check) check "${2:?usage: rerun-wine-starts.sh check LOG}" ;;
*)
    echo "usage: rerun-wine-starts.sh ctest BUILD_DIR [CTEST_ARGUMENT...] | check LOG" >&2
    exit 2
    ;;
esac
