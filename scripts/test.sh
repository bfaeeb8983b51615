#!/bin/sh
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test inside a fresh network namespace
# (tests that use the stand-in device get a namespace of their own each), then gives
# each fuzz target a short bounded run.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
JOBS=$(nproc)
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DULVO_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$JOBS"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
# use_tls=0: LeakSanitizer of g++ 12 crashes scanning the dynamic TLS of plugins Qt loads.
export LSAN_OPTIONS="use_tls=0:suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
./scripts/in-netns.sh ctest --test-dir build-asan --output-on-failure -j "$JOBS" 2>&1 | tee build-asan/ctest.log
# tee hides ctest's status: read the verdict from its summary.
grep -q "^100% tests passed" build-asan/ctest.log
./scripts/fuzz.sh
# ctest's summary again, as the run's last word.
grep -E "tests passed|tests failed" build-asan/ctest.log | tail -n 1
