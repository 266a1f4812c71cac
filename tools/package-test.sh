#!/usr/bin/env bash
# Installs a built velkor package with apt, tries what it installed and
# removes it again. Needs root on a Debian machine; elsewhere, or when a
# velkor package is installed already, it says why and does nothing.
#
#   tools/package-test.sh build-release/velkor_2.0.13_amd64.deb
set -uo pipefail

if (($# != 1)) || [[ ! -f $1 ]]; then
    echo "usage: $0 PACKAGE.deb" >&2
    exit 2
fi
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
