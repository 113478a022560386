#!/usr/bin/env bash
# tools/rerun-wine-starts.sh over small test trees of stand-in tests: only a
# test that wine did not start runs again, by its name, and every other
# failure fails the run, also one that would pass a second time.
# Usage: RerunWineStartsTest.sh SOURCE_DIR WORK_DIR
set -uo pipefail
script=${1:?usage: RerunWineStartsTest.sh SOURCE_DIR WORK_DIR}/tools/rerun-wine-starts.sh
work=${2:?usage: RerunWineStartsTest.sh SOURCE_DIR WORK_DIR}

# What a stand-in test does; a file in its folder counts its runs.
behaviour() {
    local wine_lost='wine client error:0: recvmsg: Connection reset by peer'
    case $1 in
    pass) echo 'echo "[  PASSED  ] 1 test."' ;;
    start-once) echo "[ -e \$0.ran ] && exit 0; touch \$0.ran; echo '$wine_lost' >&2; exit 1" ;;
    start-always) echo "echo 'wine: could not load kernel32.dll, status c0000135' >&2; exit 1" ;;
    assert-once) echo "[ -e \$0.ran ] && exit 0; touch \$0.ran; echo '[  FAILED  ] Case.One'; exit 1" ;;
    assert-and-wine) echo "echo '$wine_lost'; echo '[  FAILED  ] Case.One'; exit 1" ;;
    silent-once) echo '[ -e $0.ran ] && exit 0; touch $0.ran; exit 1' ;;
    silent) echo 'exit 1' ;;
    esac
}

# case | its tests (name=behaviour, comma-separated) | exit code | tests run again
cases=(
    "wine did not start one test|Engine.Start=start-once,Other.Passes=pass|0|Engine.Start"
    "a name that reads as a pattern|Maps/Case.Run/0  # GetParam() = <04>=start-once|0|Maps/Case.Run/0  # GetParam() = <04>"
    "wine never starts it|Engine.Start=start-always|1|Engine.Start"
    "an assertion that would pass next time|Engine.Flaky=assert-once|1|"
    "an assertion beside a wine message|Engine.Both=assert-and-wine|1|"
    "a silent end, as when the wine server goes away at the start|Engine.Silent=silent-once|0|Engine.Silent"
    "a silent end every time|Engine.Silent=silent|1|Engine.Silent"
    "a start and an assertion|Engine.Start=start-once,Engine.Flaky=assert-once|1|Engine.Start"
)

failed=0
index=0
for entry in "${cases[@]}"; do
    IFS='|' read -r title tests code rerun <<<"$entry"
    tree="$work/case$((index++))"
    rm -rf "$tree"
    mkdir -p "$tree"
    IFS=, read -ra test_entries <<<"$tests"
    n=0
    for test_entry in "${test_entries[@]}"; do
        name=${test_entry%=*}
        body="$tree/test$((n++)).sh"
        behaviour "${test_entry##*=}" >"$body"
        echo "add_test([=[$name]=] /bin/bash $body)" >>"$tree/CTestTestfile.cmake"
    done
    out=$("$script" ctest "$tree" -j 2 2>&1)
    status=$?
    got=$(sed -n 's/^Running \(.*\) once more: wine did not start it (.*)$/\1/p' <<<"$out" | paste -sd, -)
    if [[ $status != "$code" || "$got" != "$rerun" ]]; then
        echo "FAIL: $title: exit $status (expected $code), run again: '$got' (expected '$rerun')"
        echo "$out" | sed 's/^/    /'
        failed=1
    fi
done

# A log that shows wine's message and no assertion is a failed start.
log="$work/check.log"
printf 'Note: Google Test filter = A.B\nwine client error:0: write: Bad file descriptor\n' >"$log"
"$script" check "$log" >/dev/null || { echo "FAIL: check: a lost wine server is a failed start"; failed=1; }
printf 'some output\n' >"$log"
! "$script" check "$log" >/dev/null || { echo "FAIL: check: output without wine's message"; failed=1; }
exit $failed
