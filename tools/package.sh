#!/usr/bin/env bash
# Builds the Debian package velkor_<version>_amd64.deb in the optimised
# build folder (build-release, configured for /usr) and checks it with
# lintian, which must find no error. With --install-test it then installs
# the package with apt (as root on Debian), tries the installed programs and
# removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."

install_test=false
case "${1:-}" in
"") ;;
--install-test) install_test=true ;;
*)
    echo "usage: $0 [--install-test]" >&2
    exit 2
    ;;
esac

bash tools/install-deps.sh
build="build-release"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr
cmake --build "$build"
rm -f "$build"/velkor_*.deb
(cd "$build" && cpack -G DEB)
deb=$(echo "$build"/velkor_*_amd64.deb)
echo "Package: $deb ($(du -k "$deb" | cut -f1) KiB)"
dpkg-deb --field "$deb" Depends Suggests

echo "lintian:"
lintian --fail-on error "$deb"

if $install_test; then
    plugincheck=$build/tests/install/velkor-plugincheck
    [[ -x $plugincheck ]] || plugincheck=
    bash tools/package-test.sh "$deb" $plugincheck
fi
