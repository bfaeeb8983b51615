#!/bin/sh
# Installs the Debian packages the build, the program and the tests need, when missing.
set -e
PACKAGES="cmake ninja-build g++ clang libclang-rt-14-dev qt6-base-dev qt6-base-dev-tools libgl-dev
  libcurl4-openssl-dev rapidjson-dev libgtest-dev libgmock-dev python3 python3-pyftpdlib libcue-dev libsimdjson-dev
  xvfb xauth imagemagick iproute2 util-linux fonts-dejavu-core pkg-config desktop-file-utils openssl ca-certificates"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
fi
