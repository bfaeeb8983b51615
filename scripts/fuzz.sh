#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a short, bounded time. A
# crash or leak found fails the run and leaves the reproducer in build-fuzz/.
set -e
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${ULVO_FUZZ_SECONDS:-20}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DULVO_FUZZ=ON -DULVO_TESTS=OFF -DULVO_BENCH=OFF >/dev/null
cmake --build build-fuzz --target ulvo_fuzz_targets >/dev/null
status=0
for target in build-fuzz/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="fuzz/corpus/${name#fuzz_}"
  work="build-fuzz/corpus-$name"
  mkdir -p "$work"
  echo "fuzzing $name for ${SECONDS_PER_TARGET}s"
  if ASAN_OPTIONS=detect_leaks=1 "$target" -max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=2048 \
      -max_len=65536 -artifact_prefix=build-fuzz/ "$work" $( [ -d "$corpus" ] && echo "$corpus" ) \
      > "build-fuzz/$name.log" 2>&1; then
    tail -n 1 "build-fuzz/$name.log"
  else
    tail -n 60 "build-fuzz/$name.log"
    echo "FAILED: $name"
    status=1
  fi
done
exit $status
