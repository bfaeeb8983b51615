#!/bin/sh
# Installs what is missing, builds the client and starts it, in one of two forms:
#
#   ./scripts/run.sh [--demo] [args...]     the demonstration (the default): the client runs in a
#                                           network namespace of its own (loopback only) beside a
#                                           stand-in device with a small catalogue and a stand-in
#                                           image-search host; nothing leaves the machine. All of
#                                           it lives in build/demo/ (scripts/demo-config.sh says
#                                           what is where): what the device receives is written
#                                           to build/demo/device.jsonl, the uploaded files to
#                                           build/demo/ftp/, files to upload are in
#                                           build/demo/samples/.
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
echo "Starting the demonstration: the client, a stand-in device and a stand-in image-search host in a"
echo "network namespace of their own; nothing leaves this machine. Files to upload: build/demo/samples/."
echo "./scripts/run.sh --real-network finds real devices."
./scripts/demo-config.sh build/demo
exec ./scripts/in-netns.sh sh -c '
  sleep 1000000 | ./scripts/demo-standins.sh build/demo > build/demo/standins.out &
  # The stand-ins and their idle input go with the client, however it ends.
  trap "trap - EXIT INT TERM; kill 0" EXIT INT TERM
  tries=0
  until grep -q READY build/demo/standins.out; do
    tries=$((tries + 1)); [ $tries -le 300 ] || { echo "the stand-ins did not start" >&2; exit 1; }
    sleep 0.1
  done
  set -a; . build/demo/demo.env; set +a
  ./build/src/UlvoGyrafold "$@"' sh "$@"
