#!/usr/bin/env bash
# Builds the tree with clang (Debian's clang-14) and its AddressSanitizer
# and UndefinedBehaviorSanitizer in build/clang-sanitize, then runs the
# suite there: clang's checks see overflows gcc's build lets pass. Optional,
# outside ./test.sh and CI; arguments go to ctest (-R Pattern ...).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cc=${CLANG_CC:-clang-14}
cxx=${CLANG_CXX:-clang++-14}
command -v "$cxx" >/dev/null || { echo "clang_sanitize: $cxx not found (apt-get install clang-14)" >&2; exit 2; }
build="$top/build/clang-sanitize"
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
    -DKESTREL_SANITIZE=ON -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
fi
cmake --build "$build" -j "${KJOBS:-4}"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
[[ -f "$top/tests/lsan.supp" ]] && export LSAN_OPTIONS=suppressions=$top/tests/lsan.supp
ctest --test-dir "$build" -j "${KJOBS:-4}" --output-on-failure "$@"
