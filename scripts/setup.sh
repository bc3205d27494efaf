#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: a no-op when all
# are present, otherwise one `apt-get update` and one install of what is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang lld
  # Qt 6 and QCoro
  qt6-base-dev qt6-declarative-dev qt6-svg-dev qt6-httpserver-dev qt6-websockets-dev qt6-tools-dev
  qt6-l10n-tools qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-window
  qml6-module-qtquick-shapes qml6-module-qtquick-dialogs qml6-module-qtqml-workerscript qml6-module-qttest
  # the QtQuick and QtQml modules themselves; without the templates module every Quick
  # Controls type fails to load
  qml6-module-qtquick qml6-module-qtqml qml6-module-qtqml-models
  qml6-module-qtquick-templates
  qcoro-qt6-dev
  # the application's fonts (sans with the CJK fallback) and the icon-font build step
  fonts-noto-core fonts-noto-cjk python3-fonttools
  # libraries
  libssl-dev libgrpc++-dev protobuf-compiler-grpc libprotobuf-dev libzxing-dev qtkeychain-qt6-dev
  libhttp-parser-dev nlohmann-json3-dev libboost-stacktrace-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev xvfb gnome-keyring libsecret-1-0 dbus dbus-x11
  # the stand-ins' data plane: the WireGuard engine, its tools, `ip`, `nft` and `ping`
  wireguard-go wireguard-tools iproute2 nftables iputils-ping
)
# Windows sources: cross compiler and Wine to run their tests (without the
# recommended desktop extras, which Wine does not need here).
windows_packages=(g++-mingw-w64-x86-64-posix wine wine64 osslsigncode)

missing_of() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_windows < <(missing_of "${windows_packages[@]}")
if ((${#missing[@]} + ${#missing_windows[@]} == 0)); then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "setup: installing ${missing[*]} ${missing_windows[*]}"
$SUDO apt-get update -qq
if ((${#missing[@]})); then
  $SUDO apt-get install -y -qq "${missing[@]}"
fi
if ((${#missing_windows[@]})); then
  $SUDO apt-get install -y -qq --no-install-recommends "${missing_windows[@]}"
fi
