#!/bin/sh
# Installs what is missing, builds the client and starts it. The client broadcasts on
# start-up, so it runs in a network namespace of its own (loopback only). With --demo a
# stand-in device with a small catalogue runs beside it in the same namespace; what the
# device receives is written to demo-device.jsonl in the build folder.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DULVO_TESTS=OFF -DULVO_BENCH=OFF >/dev/null
cmake --build build --target UlvoGyrafold
if [ "$1" = "--demo" ]; then
  shift
  ./scripts/demo-config.sh build/demo-device.json
  exec ./scripts/in-netns.sh sh -c '
    sleep 1000000 | /usr/bin/python3 tests/device/standin_device.py --config build/demo-device.json \
      --record build/demo-device.jsonl > /dev/null &
    # The device and its idle input go with the client, however it ends.
    trap "trap - EXIT INT TERM; kill 0" EXIT INT TERM
    sleep 1
    ./build/src/UlvoGyrafold "$@"' sh "$@"
fi
exec ./scripts/in-netns.sh ./build/src/UlvoGyrafold "$@"
