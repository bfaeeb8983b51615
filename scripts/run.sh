#!/bin/sh
# Installs what is missing, builds the client and starts it, in one of two forms:
#
#   ./scripts/run.sh [--demo] [args...]     the demonstration (the default): the client runs in a
#                                           network namespace of its own (loopback only) beside a
#                                           stand-in device with a small catalogue; nothing leaves
#                                           the machine. What the device receives is written to
#                                           build/demo-device.jsonl.
#   ./scripts/run.sh --real-network [args...]
#                                           the client on this machine's own network: it broadcasts
#                                           to find the Ulvo devices of the local network.
#
# Other arguments go to the program.
set -e
cd "$(dirname "$0")/.."
mode=demo
case "$1" in
  --demo) shift ;;
  --real-network) mode=real; shift ;;
esac
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DULVO_TESTS=OFF -DULVO_BENCH=OFF >/dev/null
cmake --build build --target UlvoGyrafold
if [ "$mode" = real ]; then
  echo "Starting the client on this machine's network: it broadcasts on the local network"
  echo "(UDP port 6677) to find Ulvo devices and talks to those that answer."
  exec ./build/src/UlvoGyrafold "$@"
fi
echo "Starting the demonstration: the client and a stand-in device in a network namespace of"
echo "their own; nothing leaves this machine. ./scripts/run.sh --real-network finds real devices."
./scripts/demo-config.sh build/demo-device.json
exec ./scripts/in-netns.sh sh -c '
  sleep 1000000 | /usr/bin/python3 tests/device/standin_device.py --config build/demo-device.json \
    --record build/demo-device.jsonl > /dev/null &
  # The device and its idle input go with the client, however it ends.
  trap "trap - EXIT INT TERM; kill 0" EXIT INT TERM
  sleep 1
  ./build/src/UlvoGyrafold "$@"' sh "$@"
