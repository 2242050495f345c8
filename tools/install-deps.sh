#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running Quorvel need,
# skipping those already present. Runs apt-get as root, through sudo when needed.
#   --desktop  also what running the program without a real display needs
#   --checks   also clang and clang-format, for tools/fuzz.sh and tools/check-format.sh
#   --package  also what building and checking the Debian package needs (tools/package.sh)
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-5compat-dev qt6-multimedia-dev qt6-translations-l10n
  libsqlcipher-dev sqlcipher libssl-dev libsodium-dev libbenchmark-dev
  libpq-dev
  # The desktop's secret store: QtKeychain, GLib's D-Bus for the session bus it shares, and
  # libsecret, which QtKeychain loads by name to reach the Secret Service.
  qtkeychain-qt6-dev libglib2.0-dev libsecret-1-0
  # A Secret Service on a private session bus, for the test of the real store; dbus-x11 is
  # a session bus that satisfies gnome-keyring's dependency without systemd's user session.
  gnome-keyring dbus-daemon dbus-x11
  postgresql openssl  # the server the head office's tests start, and their certificates
  qt6-charts-dev poppler-utils
  libqt6opengl6-dev  # Qt Charts' CMake package asks for Qt OpenGL's
  fonts-noto-cjk fonts-arphic-ukai
  fonts-wqy-microhei  # the printout's face, whose PDF text can be searched
  xvfb openbox  # the keyboard tests' own display, under a real window manager
)
for option in "$@"; do
  case "$option" in
    # Extras for running and looking at the program without a real display.
    --desktop) packages+=(xvfb xdotool imagemagick) ;;
    # The fuzz targets and the format check: clang with its fuzzer and sanitizer runtimes
    # (only recommended by clang, so named here), and clang-format.
    --checks) packages+=(clang libclang-rt-14-dev clang-format) ;;
    # CPack's dependency scan (dpkg-shlibdeps, file) and the checks of the package, its
    # desktop entry and its AppStream metadata.
    --package) packages+=(dpkg-dev file lintian desktop-file-utils appstream) ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

as_root=()
[[ $(id -u) -ne 0 ]] && as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
