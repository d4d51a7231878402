#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests, the test servers and the validators need.
# Idempotent: packages already present are left alone, apt-get update runs only when something is missing.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config git clang clang-format libclang-rt-14-dev llvm
  qt6-base-dev qt6-base-dev-tools libqt6svg6-dev libgl-dev
  libssl-dev zlib1g-dev libdeflate-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # validators and fixtures (pigz: the generator bench's reference)
  openssl unzip zip pigz p7zip-full libarchive-zip-perl putty-tools openssh-client
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 python3 python3-pefile python3-cryptography
  # artwork script (components/resources/draw_resources.py)
  python3-cairo
  # test servers
  python3-pyftpdlib python3-openssl vsftpd tinyproxy microsocks dante-server squid
  libsodium23 libcap2 libpam0g libcrypt1
  # headless GUI
  xvfb xauth libxkbcommon-x11-0 libxcb-cursor0 fonts-dejavu-core
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
  # Test servers are started by the tests themselves, never as system services.
  for svc in vsftpd tinyproxy squid danted microsocks; do
    $SUDO systemctl disable --now "$svc" >/dev/null 2>&1 || true
    $SUDO service "$svc" stop >/dev/null 2>&1 || true
  done
fi

# pure-ftpd is the third real FTP server of the tests. Its package conflicts with vsftpd's, so it is not
# installed: the package is fetched and unpacked into a folder of its own (its libraries are listed above).
PURE_FTPD_DIR=/opt/pure-ftpd
if [ ! -x "$PURE_FTPD_DIR/usr/sbin/pure-ftpd" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  work=$(mktemp -d)
  chmod 0755 "$work"
  if ! (cd "$work" && apt-get download -q pure-ftpd >/dev/null 2>&1); then
    $SUDO apt-get update -q
    (cd "$work" && apt-get download -q pure-ftpd)
  fi
  $SUDO mkdir -p "$PURE_FTPD_DIR"
  $SUDO dpkg-deb -x "$work"/pure-ftpd_*.deb "$PURE_FTPD_DIR"
  rm -rf "$work"
fi
