#!/usr/bin/env bash
# Installs the Debian packages the project needs, and only those:
#   scripts/setup.sh run    what building and running the client needs (scripts/run.sh)
#   scripts/setup.sh [all]  that and what the tests, the Windows cross build and the fuzz
#                           targets need (scripts/test.sh)
# Packages come without their recommendations: those pulled in, among others, a real-time
# kernel image for a WireGuard module nothing here uses. What a recommendation brought
# that is needed is named below. Idempotent: a no-op when all are present, otherwise one
# `apt-get update` and one install of what is missing, each group printed with its reason.
set -euo pipefail

purpose=${1:-all}
case "$purpose" in
  run | all) ;;
  *) echo "usage: scripts/setup.sh [run|all]" >&2; exit 2 ;;
esac

# Each group: its reason, then its packages.
groups=()
group() { groups+=("$1 -- ${*:2}"); }

group "to build: the compilers, CMake, Ninja and the compiler cache" \
  build-essential cmake ninja-build ccache pkg-config lld
group "to build and run the client: Qt 6 with its QML modules, and QCoro" \
  qt6-base-dev qt6-declarative-dev qt6-declarative-private-dev qt6-svg-dev qt6-httpserver-dev qt6-websockets-dev qt6-tools-dev \
  qt6-l10n-tools qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-window \
  qml6-module-qtquick-shapes qml6-module-qtquick-dialogs qml6-module-qtqml-workerscript \
  qml6-module-qtquick qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtquick-templates \
  qcoro-qt6-dev
group "Qt's own texts (its dialogs) in the client's languages" qt6-translations-l10n
group "the client's fonts (sans with the CJK fallback) and the icon font's build step" \
  fonts-noto-core fonts-noto-cjk python3-fonttools
group "the client's libraries: TLS, gRPC, QR codes, the keyring, HTTP parsing, JSON, stack traces" \
  libssl-dev libgrpc++-dev protobuf-compiler-grpc libprotobuf-dev libzxing-dev qtkeychain-qt6-dev \
  libhttp-parser-dev nlohmann-json3-dev libboost-stacktrace-dev
group "the client's secure storage: a private session bus with a throw-away keyring" \
  dbus gnome-keyring libsecret-1-0
group "the stand-ins' data plane: the WireGuard engine, its tools, ip, nft (with the protocol names of netbase) and ping" \
  wireguard-go wireguard-tools iproute2 nftables iputils-ping netbase
if [ "$purpose" = all ]; then
  group "the tests and benchmarks: GoogleTest, Google Benchmark, Qt's QML test module" \
    libgtest-dev libgmock-dev googletest libbenchmark-dev qml6-module-qttest
  group "the tests' X display (Xvfb with its fixed font and xvfb-run's xauth) and session bus launcher" \
    xvfb xfonts-base xauth dbus-x11
  group "the test fixtures' certificates and signatures" openssl osslsigncode
  group "the fuzz targets: clang and its libFuzzer runtime" clang libclang-rt-14-dev
  group "the Windows sources: the mingw-w64 cross compiler, and Wine to run their tests" \
    g++-mingw-w64-x86-64-posix wine wine64
fi

# What is installed, asked once for every package (a query per package took seconds).
declare -A installed=()
all_packages=()
for entry in "${groups[@]}"; do
  read -r -a packages <<<"${entry#* -- }"
  all_packages+=("${packages[@]}")
done
while read -r status package; do
  [ "$status" != installed ] || installed[$package]=1
done < <(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${all_packages[@]}" 2>/dev/null || true)
missing_of() {
  local p
  for p in "$@"; do
    [ -n "${installed[$p]:-}" ] || echo "$p"
  done
}
missing=()
for entry in "${groups[@]}"; do
  reason=${entry%% -- *}
  read -r -a packages <<<"${entry#* -- }"
  mapfile -t absent < <(missing_of "${packages[@]}")
  if ((${#absent[@]})); then
    echo "setup: installing ${absent[*]} ($reason)"
    missing+=("${absent[@]}")
  fi
done
((${#missing[@]})) || exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
