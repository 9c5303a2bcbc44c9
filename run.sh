#!/usr/bin/env bash
# Installs what is missing, builds Kestrel and starts it with the given fonts.
set -euo pipefail
# Fonts named relative to where the script was called from.
fonts=()
for f in "$@"; do
  if [[ -e "$f" ]]; then fonts+=("$(realpath "$f")"); else fonts+=("$f"); fi
done
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTREL_BUILD_TESTS=OFF \
  -DKESTREL_UNITY_BUILD=ON -DKESTREL_PCH=ON >/dev/null
cmake --build build/release
# Without a display Qt cannot open its usual platform.
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]]; then
  echo "No display: starting with QT_QPA_PLATFORM=offscreen."
  export QT_QPA_PLATFORM=offscreen
fi
exec build/release/src/app/kestrel ${fonts[@]+"${fonts[@]}"}
