#!/usr/bin/env bash
# Builds the Debian package build-package/quorvel_<version>_amd64.deb: a Release build
# without tests and benchmarks in build-package/, the desktop entry and the AppStream
# metadata checked by their validators, the package made by CPack and checked by lintian.
# Install it with: sudo apt install ./build-package/quorvel_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh --package
build=build-package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)"

desktop-file-validate packaging/quorvel.desktop
appstreamcli validate --no-net "$build"/packaging/*.metainfo.xml

rm -f "$build"/quorvel_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/quorvel_*_amd64.deb)
[[ -f ${debs[0]} ]] || { echo "package: CPack made no quorvel_*_amd64.deb" >&2; exit 1; }
# Errors fail the build; warnings and notes are shown for a look.
lintian --fail-on error --tag-display-limit 0 "${debs[0]}"
echo "${debs[0]}"
