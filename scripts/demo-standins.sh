#!/bin/sh
# Runs the demonstration's stand-ins on the folder that scripts/demo-config.sh prepared ($1):
# the Ulvo device (tests/device/standin_device.py; what it receives goes to device.jsonl, its
# FTP stores to ftp/) and the image-search host (tests/websearch/web_standin.py: HTTPS on
# 127.0.0.1:8443, the posters on http://127.0.0.1:8080; the requests go to web/records.jsonl).
# Prints READY once both listen, and runs until its input ends. Only inside a network
# namespace of its own (scripts/in-netns.sh): the device refuses to run anywhere else.
dir="$1"
root=$(cd "$(dirname "$0")/.." && pwd)
[ -f "$dir/device.json" ] || { echo "usage: $0 FOLDER (made by scripts/demo-config.sh)" >&2; exit 2; }
# Both read this script's input, and end when it does.
exec 3<&0
/usr/bin/python3 -u "$root/tests/device/standin_device.py" --config "$dir/device.json" \
  --record "$dir/device.jsonl" <&3 >"$dir/device.out" 2>"$dir/device.err" &
device=$!
/usr/bin/python3 -u "$root/tests/websearch/web_standin.py" --dir "$dir/web" --cert "$dir/web/server.pem" \
  --key "$dir/web/server.key" <&3 >"$dir/web.out" 2>"$dir/web.err" &
web=$!
exec 3<&-
trap 'kill $device $web 2>/dev/null' INT TERM
tries=0
until grep -q READY "$dir/device.out" 2>/dev/null && grep -q ready "$dir/web.out" 2>/dev/null; do
  tries=$((tries + 1))
  if [ $tries -gt 200 ] || ! kill -0 $device 2>/dev/null || ! kill -0 $web 2>/dev/null; then
    echo "the demonstration's stand-ins did not start:" >&2
    cat "$dir/device.err" "$dir/web.err" >&2
    kill $device $web 2>/dev/null
    exit 1
  fi
  sleep 0.1
done
echo READY
wait $device $web
