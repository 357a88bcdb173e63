#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
#   install-deps.sh              everything the tests need
#   install-deps.sh --build      only what a plain build needs
#   install-deps.sh ... PKG...   those and further packages
set -euo pipefail

packages=(cmake ninja-build g++ binutils libgtest-dev libgmock-dev libsqlite3-dev)
if [ "${1:-}" = "--build" ]; then
  shift
else
  packages+=(clang libclang-rt-14-dev)
fi
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "all packages present"
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]} (run as root, or install them)" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
