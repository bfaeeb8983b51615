#!/bin/sh
# Runs a command in a network namespace of its own, with loopback up and the
# addresses the host name resolves to added to lo, so broadcast discovery works
# the same on every machine. Nothing run this way can reach outside the machine.
exec unshare -n sh -c '
  ip link set lo up
  for a in $(getent ahostsv4 "$(hostname)" 2>/dev/null | awk "{print \$1}" | sort -u); do
    case "$a" in 127.*) ;; *) ip addr add "$a/24" dev lo 2>/dev/null ;; esac
  done
  exec "$@"' sh "$@"
