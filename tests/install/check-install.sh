#!/usr/bin/env bash
# Installs the build into a staging folder (DESTDIR) and checks what a user
# and a packager get: the programs, the library with its version links, the
# plugins found by the installed program, the desktop entry and metadata,
# the icons, the manual pages, the services, and Prismel's files for
# building against it.
#
# Settings come from the environment (CTest sets them): BUILD_DIR, PREFIX,
# BINDIR, LIBDIR, DATADIR, MANDIR, PLUGINDIR, DESIGNERDIR (empty when no
# Designer plugin is built), UNITDIR, APP_ID, PLUGINCHECK, CONSUMER_SRC,
# GENERATOR, CONSUMER_FLAGS.
set -uo pipefail

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
under() {
    case "$1" in
    /*) echo "$stage$1" ;;
    *) echo "$stage$PREFIX/$1" ;;
    esac
}
need() {
    if ! command -v "$1" >/dev/null; then
        echo "FAIL: $1 is missing (tools/install-deps.sh installs it)"
        exit 1
    fi
}
need readelf
need desktop-file-validate
need appstreamcli
need man
need pkg-config

if ! DESTDIR="$stage" cmake --install "$BUILD_DIR" >"$stage.log" 2>&1; then
    cat "$stage.log"
    rm -f "$stage.log"
    echo "FAIL: cmake --install"
    exit 1
fi
rm -f "$stage.log"

bin=$(under "$BINDIR")
lib=$(under "$LIBDIR")
data=$(under "$DATADIR")
man=$(under "$MANDIR")

# The three programs.
for program in velkor velkor-master velkor-directory; do
    if [[ -x $bin/$program ]]; then pass "$program"; else fail "$bin/$program missing"; fi
done

# The library: the real file, the run-time link that its SONAME names, and
# the development link.
real=
for file in "$lib"/libPrismel.so.*.*.*; do
    [[ -f $file ]] && real=${file##*/}
done
soname=$(readelf -d "$lib/$real" 2>/dev/null | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
if [[ -z $real || $soname != libPrismel.so.1 ]]; then
    fail "libPrismel: file '$real', SONAME '$soname'"
elif [[ $(readlink "$lib/libPrismel.so.1") != "$real" || $(readlink "$lib/libPrismel.so") != libPrismel.so.1 ]]; then
    fail "libPrismel links: so.1 -> $(readlink "$lib/libPrismel.so.1"), so -> $(readlink "$lib/libPrismel.so")"
else
    pass "libPrismel $real, SONAME $soname"
fi

# The installed program finds its plugin (the check program sits where
# velkor sits and searches the same way; the library folder stands in for
# the system's).
plugins=$(under "$PLUGINDIR")
cp "$PLUGINCHECK" "$bin/velkor-plugincheck"
designer=()
if [[ -n $DESIGNERDIR ]]; then
    designer=("$(under "$DESIGNERDIR")/libprismeldesigner.so")
fi
if LD_LIBRARY_PATH="$lib" QT_QPA_PLATFORM=offscreen "$bin/velkor-plugincheck" "$plugins/prismelkit" "${designer[@]}"; then
    pass "plugins found and loaded"
else
    fail "plugins"
fi
rm -f "$bin/velkor-plugincheck"
# Nothing that the run-time linker looks for may point into the build.
for file in "$bin"/velkor* "$lib"/libPrismel.so.1 "$plugins"/prismelkit/*.so "${designer[@]}"; do
    if readelf -d "$file" | grep -E 'R(UN)?PATH' | grep -q "$BUILD_DIR"; then
        fail "$file keeps a path into the build"
    fi
done

# Desktop entry, metadata and icons.
desktop="$data/applications/$APP_ID.desktop"
if desktop-file-validate "$desktop"; then pass "desktop entry"; else fail "desktop entry"; fi
icon=$(sed -n 's/^Icon=//p' "$desktop")
[[ $icon == "$APP_ID" ]] || fail "the desktop entry's icon is '$icon'"
if appstreamcli validate --no-net "$data/metainfo/$APP_ID.metainfo.xml"; then
    pass "metainfo"
else
    fail "metainfo"
fi
for size in 16 22 24 32 48 64 128 256; do
    png="$data/icons/hicolor/${size}x$size/apps/$APP_ID.png"
    # A PNG keeps its width and height at bytes 16 to 23.
    read -r -a dimensions < <(od -An -tu1 -j16 -N8 "$png" 2>/dev/null)
    width=$((dimensions[2] * 256 + dimensions[3]))
    height=$((dimensions[6] * 256 + dimensions[7]))
    [[ $width == "$size" && $height == "$size" ]] || fail "$png is ${width}x$height"
done
grep -q '<svg' "$data/icons/hicolor/scalable/apps/$APP_ID.svg" || fail "scalable icon"

# Manual pages render without a warning.
for page in man1/velkor.1.gz man8/velkor-master.8.gz man8/velkor-directory.8.gz; do
    if ! warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$man/$page" 2>&1 >/dev/null); then
        fail "$page does not render"
    elif [[ -n $warnings ]]; then
        fail "$page: $warnings"
    else
        pass "$page"
    fi
done

# The services start the installed programs; the lobby's default script is
# there for the master's unit to copy.
units=$(under "$UNITDIR")
for unit in velkor-master velkor-directory; do
    exec=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$units/$unit.service")
    [[ $exec == "$PREFIX/$BINDIR/$unit" ]] || fail "$unit.service runs '$exec'"
done
[[ -s $data/velkor/start.txt ]] || fail "the lobby's start script"
grep -q "$PREFIX/$DATADIR/velkor/start.txt" "$units/velkor-master.service" ||
    fail "velkor-master.service does not copy the start script"

# Prismel for developers: a program built through its CMake package, and
# its pkg-config file.
consumer="$stage/consumer"
if cmake -S "$CONSUMER_SRC" -B "$consumer" -G "$GENERATOR" -DCMAKE_PREFIX_PATH="$stage$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="$CONSUMER_FLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="$CONSUMER_FLAGS" >"$stage/consumer.log" 2>&1 &&
    cmake --build "$consumer" >>"$stage/consumer.log" 2>&1 &&
    LD_LIBRARY_PATH="$lib" QT_QPA_PLATFORM=offscreen "$consumer/consumer"; then
    pass "a program built against the installed Prismel"
else
    cat "$stage/consumer.log"
    fail "a program built against the installed Prismel"
fi
flags=$(PKG_CONFIG_SYSROOT_DIR="$stage" PKG_CONFIG_PATH="$lib/pkgconfig" pkg-config --cflags --libs prismel 2>&1)
if [[ $flags == *"-I$stage$PREFIX/include/Prismel"* && $flags == *-lPrismel* ]]; then
    pass "pkg-config prismel"
else
    fail "pkg-config prismel: $flags"
fi

echo "$failures failed"
((failures == 0))
