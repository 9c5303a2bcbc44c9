#!/usr/bin/env bash
# Installs what is missing, builds Kestrel and starts it with the given fonts.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTREL_BUILD_TESTS=OFF >/dev/null
cmake --build build/release
if [[ -x build/release/src/app/kestrel ]]; then
  exec build/release/src/app/kestrel "$@"
fi
echo "Kestrel's engine is built (build/release). The window comes with a later release; nothing to start yet."
