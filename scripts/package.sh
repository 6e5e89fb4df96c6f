#!/usr/bin/env bash
# The Debian package of both programs, checked as a maintainer checks it before an upload: the programs are
# built as Debian builds its packages (the hardening flags, -DTV_HARDEN=ON) into ${BUILD_DIR:-build-deb},
# without the tests and benchmarks; cpack makes the package and lintian reads it with Debian's default
# profile, where any error or warning fails the step (its informational tags are shown too). Extra
# arguments go to cmake's configure step. Prints the package's path last.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build-deb}
bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTV_HARDEN=ON -DTV_WERROR=ON \
    -DTV_BUILD_TESTS=OFF -DTV_BUILD_BENCHMARKS=OFF "$@"
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/tarvel-zazozid_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/tarvel-zazozid_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "package.sh: cpack made no single package in $build" >&2
    exit 1
fi
lintian --display-info --fail-on error,warning "${debs[0]}"
echo "${debs[0]}"
