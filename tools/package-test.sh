#!/usr/bin/env bash
# Installs a built velkor package with apt, tries what it installed and
# removes it again. Needs root on a Debian machine; elsewhere, or when a
# velkor package is installed already, it says why and does nothing. Given
# the build's plugin check program too, it looks for the installed plugin
# the way the installed velkor does.
#
#   tools/package-test.sh build-release/velkor_2.0.13_amd64.deb \
#       [build-release/tests/install/velkor-plugincheck]
set -uo pipefail

if (($# < 1 || $# > 2)) || [[ ! -f $1 ]]; then
    echo "usage: $0 PACKAGE.deb [PLUGINCHECK]" >&2
    exit 2
fi
plugincheck=${2:-}
deb=$(realpath "$1")
version=$(dpkg-deb --field "$deb" Version)
if [[ $(id -u) != 0 ]] || ! command -v apt-get >/dev/null; then
    echo "package install test skipped: it needs root and apt-get"
    exit 0
fi
if dpkg-query -W -f='${Status}' velkor 2>/dev/null | grep -q "install ok installed"; then
    echo "package install test skipped: a velkor package is installed already"
    exit 0
fi

export DEBIAN_FRONTEND=noninteractive
work=$(mktemp -d)
directory_pid=
cleanup() {
    [[ -n $directory_pid ]] && kill "$directory_pid" 2>/dev/null
    apt-get purge -y -o DPkg::Lock::Timeout=300 velkor >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

if ! apt-get install -y -o DPkg::Lock::Timeout=300 "$deb"; then
    echo "FAIL: apt-get install $deb"
    exit 1
fi

# Every program, library and plugin finds the libraries it needs.
while read -r file; do
    [[ -f $file && ! -L $file ]] || continue
    if [[ $(head -c 4 "$file" | od -An -c | tr -d ' ') == 177ELF ]]; then
        missing=$(ldd "$file" 2>&1 | grep "not found")
        [[ -z $missing ]] || fail "$file: $missing"
    fi
done < <(dpkg -L velkor)

for program in velkor-master velkor-directory; do
    if "$program" --help >/dev/null && [[ $("$program" --version) == *" $version" ]]; then
        pass "$program --help, --version"
    else
        fail "$program --help or --version"
    fi
done

# The installed plugin, found from the program's folder and loaded with the
# installed library: the check program stands in a folder of its own whose
# lib leads to the system's.
if [[ -n $plugincheck ]]; then
    mkdir -p "$work/root/usr/bin"
    ln -s /usr/lib "$work/root/usr/lib"
    cp "$plugincheck" "$work/root/usr/bin/"
    plugins=$(dpkg -L velkor | grep '/prismelkit$')
    if QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/$(basename "$plugincheck")" "$plugins"; then
        pass "velkor finds its installed plugin"
    else
        fail "the installed plugin"
    fi
fi

# The directory answers on a free port with its SQLite store (a driver the
# package depends on by name, not through a library link).
velkor-directory --port 0 --database "$work/directory.sqlite" >"$work/directory.log" 2>&1 &
directory_pid=$!
for _ in $(seq 50); do
    grep -q "listening on" "$work/directory.log" && break
    sleep 0.1
done
if grep -q "listening on" "$work/directory.log" && [[ -s $work/directory.sqlite ]]; then
    pass "velkor-directory serves with its database"
else
    fail "velkor-directory: $(cat "$work/directory.log")"
fi
kill "$directory_pid"
wait "$directory_pid" 2>/dev/null
directory_pid=

# The program starts and stays up (its first run waits for the player).
XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=offscreen \
    timeout 5 velkor >"$work/velkor.log" 2>&1
status=$?
if [[ $status == 124 ]]; then
    pass "velkor starts"
else
    fail "velkor ended with $status: $(cat "$work/velkor.log")"
fi

if command -v systemd-analyze >/dev/null; then
    if systemd-analyze verify /lib/systemd/system/velkor-master.service \
        /lib/systemd/system/velkor-directory.service; then
        pass "systemd units"
    else
        fail "systemd-analyze verify"
    fi
fi

if ! apt-get purge -y -o DPkg::Lock::Timeout=300 velkor; then
    fail "apt-get purge velkor"
elif dpkg-query -W -f='${Status}' velkor 2>/dev/null | grep -q "installed"; then
    fail "velkor is still installed"
fi

echo "package install test: $failures failed"
((failures == 0))
