#!/usr/bin/env bash
# Installs those of the given Debian packages that are missing.
# Usage: tools/install-deps.sh [--can-install] PACKAGE...
# With --can-install nothing is installed: it succeeds when the packages are
# there or can be installed here, and otherwise prints why not and fails.
set -euo pipefail

probe=no
if [[ "${1:-}" == --can-install ]]; then
    probe=yes
    shift
fi

missing=()
for pkg in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $probe == yes ]]; then
    if ! command -v apt-get >/dev/null; then
        echo "apt-get is not available to install ${missing[*]}"
        exit 1
    fi
    if [[ $(id -u) -ne 0 ]] && ! { command -v sudo >/dev/null && sudo -n true 2>/dev/null; }; then
        echo "installing ${missing[*]} needs root (or sudo without a password)"
        exit 1
    fi
    if ! apt-cache show "${missing[@]}" >/dev/null 2>&1; then
        echo "apt-get knows no package ${missing[*]} for this machine"
        exit 1
    fi
    exit 0
fi

line="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
        line="sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}"
    else
        echo "Missing Debian packages: ${missing[*]}" >&2
        echo "Install them as root with:" >&2
        echo "    sudo $line" >&2
        exit 1
    fi
fi
echo "Installing missing Debian packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
eval "$line"
