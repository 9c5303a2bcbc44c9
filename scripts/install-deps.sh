#!/usr/bin/env bash
# Installs the Debian packages Kestrel needs that are not there yet.
#   scripts/install-deps.sh          build dependencies only
#   scripts/install-deps.sh --test   plus the fonts and independent tools the tests use
set -euo pipefail

build_pkgs=(cmake ninja-build g++ pkg-config googletest libgtest-dev
            zlib1g-dev libexpat1-dev libpng-dev libfreetype-dev libicu-dev libminizip-dev)
test_pkgs=(python3 python3-fonttools opentype-sanitizer libharfbuzz-bin t1utils
           fonts-dejavu-core fonts-liberation fonts-urw-base35 fonts-cantarell
           fonts-lato fonts-wqy-zenhei fonts-unifont fonts-noto-color-emoji)

pkgs=("${build_pkgs[@]}")
if [[ "${1:-}" == "--test" ]]; then
  pkgs+=("${test_pkgs[@]}")
fi

missing=()
for p in "${pkgs[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
