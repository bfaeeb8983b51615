#!/bin/sh
# Installs what is missing, builds the client and starts it. The client broadcasts on
# start-up, so it runs in a network namespace of its own (loopback only), next to
# which a stand-in device can be started with scripts/run-with-device.sh.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DULVO_TESTS=OFF -DULVO_BENCH=OFF >/dev/null
cmake --build build --target UlvoGyrafold
exec ./scripts/in-netns.sh ./build/src/UlvoGyrafold "$@"
