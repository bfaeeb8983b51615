#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a short, bounded time.
set -e
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${ULVO_FUZZ_SECONDS:-20}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DULVO_FUZZ=ON -DULVO_TESTS=OFF -DULVO_BENCH=OFF >/dev/null
cmake --build build-fuzz --target ulvo_fuzz_targets
for target in build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="fuzz/corpus/${name#fuzz_}"
  mkdir -p "build-fuzz/corpus-$name"
  echo "fuzzing $name for ${SECONDS_PER_TARGET}s"
  ASAN_OPTIONS=detect_leaks=1 "$target" -max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=2048 \
    -max_len=65536 "build-fuzz/corpus-$name" $( [ -d "$corpus" ] && echo "$corpus" ) 2>&1 | tail -n 3
done
