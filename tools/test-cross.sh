#!/usr/bin/env bash
# Cross-builds the Qt-free parts and their tests for 64-bit and 32-bit Arm
# Linux and for big-endian IBM Z Linux with Debian's cross compilers, runs the
# tests under qemu-user, and searches the sample cartridge with each
# vorlix-search, comparing its findings with the native program's when that
# is built. The trees, BUILD_PREFIX-aarch64, BUILD_PREFIX-armhf and
# BUILD_PREFIX-s390x, are built side by side.
# Usage: tools/test-cross.sh BUILD_PREFIX [NATIVE_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${1:?usage: test-cross.sh BUILD_PREFIX [NATIVE_BUILD_DIR]}
native=${2:-}
jobs=${JOBS:-$(nproc)}
started=$SECONDS

declare -A toolchain=([aarch64]=cmake/aarch64-linux-gnu.cmake [armhf]=cmake/arm-linux-gnueabihf.cmake
                      [s390x]=cmake/s390x-linux-gnu.cmake)
declare -A sysroot=([aarch64]=/usr/aarch64-linux-gnu [armhf]=/usr/arm-linux-gnueabihf
                    [s390x]=/usr/s390x-linux-gnu)
declare -A qemu=([aarch64]=qemu-aarch64 [armhf]=qemu-arm [s390x]=qemu-s390x)
arches=(${VORLIX_CROSS_ARCHES:-aarch64 armhf s390x})
# Tests the emulator cannot run, with the reason. qemu-s390x (7.2) hands a
# SIGBUS handler the fault address with its two 32-bit halves swapped, so the
# guard of a file shrinking under its mapping cannot know the address; the
# kernel of a real s390x gives the address of the page.
declare -A emulator_cannot=([s390x]='^(BlockLoader\.FileTruncatedDuringTheSearch|Cli\.FileShrinkingDuringTheRunIsReported)$')
declare -A emulator_fault=([s390x]='qemu-s390x gives a wrong SIGBUS address')

one_arch() {
    local arch=$1 tree="$prefix-$1"
    # Release: the tests run under an emulator, where optimised code pays.
    cmake -S . -B "$tree" -G Ninja -DCMAKE_TOOLCHAIN_FILE="${toolchain[$arch]}" \
        -DCMAKE_BUILD_TYPE=Release -DVORLIX_BUILD_GUI=OFF -DVORLIX_BUILD_BENCH=OFF
    cmake --build "$tree" -j "$jobs"

    # A test that hangs under the emulator fails instead of holding up the run.
    local leave_out=()
    if [[ -n "${emulator_cannot[$arch]:-}" ]]; then
        leave_out=(-E "${emulator_cannot[$arch]}")
        echo "skipped: ${emulator_cannot[$arch]} (${emulator_fault[$arch]})"
    fi
    ctest --test-dir "$tree" --output-on-failure -j "$jobs" --timeout 300 "${leave_out[@]}"

    local found count
    found=$("${qemu[$arch]}" -L "${sysroot[$arch]}" "$tree/bin/vorlix-search")
    count=$(grep -c . <<<"$found" || true)
    ((count > 0)) || { echo "FAIL: vorlix-search for $arch found nothing in the sample" >&2; return 1; }
    if [[ -n "$native" && -x "$native/bin/vorlix-search" ]]; then
        if ! diff <("$native/bin/vorlix-search") <(echo "$found") >/dev/null; then
            echo "FAIL: vorlix-search for $arch and the native one find different pointers" >&2
            return 1
        fi
        echo "vorlix-search for $arch finds the $count lines the native program finds."
    else
        echo "vorlix-search for $arch found $count lines in the sample (no native build to compare)."
    fi
}

declare -A pid
for arch in "${arches[@]}"; do
    mkdir -p "$prefix-$arch"
    one_arch "$arch" >"$prefix-$arch/test-cross.log" 2>&1 &
    pid[$arch]=$!
done
failed=()
for arch in "${arches[@]}"; do
    if wait "${pid[$arch]}"; then
        # The build's and the tests' summary; the whole log stays in the tree.
        grep -E "tests passed|tests failed|did not run|\*\*\*Skipped|\(Skipped\)|skipped:|vorlix-search for" \
            "$prefix-$arch/test-cross.log" | sed "s/^/$arch: /"
    else
        cat "$prefix-$arch/test-cross.log"
        failed+=("$arch")
    fi
done
if ((${#failed[@]} > 0)); then
    echo "FAIL: the cross test failed for ${failed[*]} (logs: $prefix-<arch>/test-cross.log)" >&2
    exit 1
fi
echo "Cross test passed for ${arches[*]} in $((SECONDS - started)) s."
