#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need. Safe to run again: apt skips what
# is already there. Run as root or through sudo.
set -euo pipefail

PACKAGES=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-svg-dev qt6-qpa-plugins libgl-dev
    libusb-dev libusb-0.1-4
    # libcrypto's SHA-256 for the records' digests.
    libssl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    # Scans and photographs of cards and tape: decoding, geometry, thresholds (core, imgproc, imgcodecs).
    libopencv-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    fonts-dejavu-core fonts-noto-mono shared-mime-info
    # The catalogue's pages are checked by tidy (headless Chromium, when installed, opens them too:
    # scripts/install-deps.sh chromium).
    tidy
    time xxd
    # Qt's own texts (file panels, standard buttons) in the operator's language.
    qt6-translations-l10n
    # What the tests of the packaging check with: manual pages, completion, metainfo, desktop entries, the
    # MIME lookup of GLib, and the windows on a virtual screen with and without a window manager.
    groff-base appstream bash-completion desktop-file-utils libglib2.0-bin xvfb xauth x11-utils twm xfonts-base
    # The MIME look-up of xdg-mime outside a desktop (it asks the perl mimetype program), and the Debian
    # package's build and check (scripts/package.sh: cpack asks dpkg-shlibdeps for the dependencies).
    xdg-utils libfile-mimeinfo-perl dpkg-dev lintian
)
# Extra packages a caller may ask for (the screenshot scripts need an X server and imagemagick).
PACKAGES+=("$@")

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
