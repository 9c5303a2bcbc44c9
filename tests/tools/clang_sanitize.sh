#!/usr/bin/env bash
# Builds the tree with clang (Debian's clang-14) and its AddressSanitizer
# and UndefinedBehaviorSanitizer in build/clang, then runs the suite there:
# clang's checks see overflows gcc's build lets pass. Optional, outside
# ./test.sh and CI; arguments go to ctest (-R Pattern ...).
#   CLANG_TARGETS="kestrel_opentype_tests kestrel_io_tests"  builds only these
#   KJOBS=2                                                  build and test jobs
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cc=${CLANG_CC:-clang-14}
cxx=${CLANG_CXX:-clang++-14}
command -v "$cxx" >/dev/null || { echo "clang_sanitize: $cxx not found (apt-get install clang-14)" >&2; exit 2; }
build=${CLANG_BUILD:-$top/build/clang}
jobs=${KJOBS:-2}
if [[ ! -f "$build/build.ninja" ]]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
    -DKESTREL_SANITIZE=ON -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" "${launcher[@]}" >/dev/null
fi
targets=()
for t in ${CLANG_TARGETS:-}; do targets+=(--target "$t"); done
nice -n 10 cmake --build "$build" -j "$jobs" "${targets[@]}"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
[[ -f "$top/tests/lsan.supp" ]] && export LSAN_OPTIONS=suppressions=$top/tests/lsan.supp
nice -n 10 ctest --test-dir "$build" -j "$jobs" --output-on-failure "$@"
