#!/usr/bin/env bash
# Installs what is missing, builds every test under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs them all.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --test
jobs=$(nproc)
# A clean build of the whole tree: compiled in batches with precompiled headers.
# -g1 keeps the line tables and function names that the sanitizers' reports
# print (file:line of every frame, inlined ones too) and leaves out the
# descriptions of types and variables, which cost compiling and linking time.
# ctest runs the tests in batches, one process for each (a test process's
# start-up and exit cost more than most tests). A compiler warning fails the
# build (KESTREL_WERROR).
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DKESTREL_SANITIZE=ON \
  -DKESTREL_UNITY_BUILD=ON -DKESTREL_PCH=ON -DKESTREL_TEST_COMPILE_OPTIONS=-O0 -DKESTREL_TEST_BATCHES=ON \
  -DKESTREL_WERROR=ON >/dev/null
cmake --build build/asan -j "$jobs"
# gcc 12's runtime takes a dynamic TLS block that happens to start 16 bytes
# into a page for an old glibc layout and reads a bogus range from it, so the
# leak checker's tracer can die at exit after every test passed; glibc 2.25
# and later have no such layout, so the interception is turned off.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
# Everything the tests compare with has just been installed: a test that
# finds a font, tool or locale missing fails instead of skipping.
export KESTREL_REQUIRE_ORACLES=1
# Caches of fontconfig and Qt's platform plugins live as long as the process.
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
ctest --test-dir build/asan -j "$jobs" --output-on-failure "$@"
