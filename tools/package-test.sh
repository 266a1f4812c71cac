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

# The lobby as its unit runs it, without systemd: the unit's environment
# with its state folder in a temporary one, its first-start step copying the
# shipped start script, and that script registering with the directory
# above (on a free port instead of 7999, which a lobby here may hold).
unit=/lib/systemd/system/velkor-master.service
state="$work/state"
mkdir -p "$state"
prepare=$(sed -n "s/^ExecStartPre=\/bin\/sh -c '\(.*\)'$/\1/p" "$unit" |
    sed -e "s#/var/lib/velkor-master#$state#g" -e 's/\$\$/$/g')
master_env=()
while read -r assignment; do
    master_env+=("${assignment//\/var\/lib\/velkor-master/$state}")
done < <(sed -n 's/^Environment=//p' "$unit")
directory_port=$(sed -n 's#.*listening on http://127.0.0.1:\([0-9]*\)/.*#\1#p' "$work/directory.log")
script="$state/Tarnwick/Velkor/VL Scripts/start.txt"
if [[ -n $prepare ]] && sh -c "$prepare" && cmp -s "$script" /usr/share/velkor/start.txt; then
    sed -i "s/^port .*/port $((20000 + RANDOM % 10000))/" "$script"
    env "${master_env[@]}" VELKOR_DIRECTORY_URL="http://127.0.0.1:$directory_port" \
        velkor-master --exec start </dev/null >"$work/master.log" 2>&1 &
    master_pid=$!
    for _ in $(seq 50); do
        grep -q "create:" "$work/directory.log" && break
        sleep 0.1
    done
    kill -TERM "$master_pid"
    wait "$master_pid"
    master_status=$?
    if grep -q "Service Started" "$work/master.log" && grep -q "create:" "$work/directory.log" &&
        [[ $master_status == 0 ]] && grep -q "destroy .*OK" "$work/directory.log"; then
        pass "velkor-master runs its unit's start script and registers"
    else
        fail "velkor-master as its unit runs it (status $master_status): $(cat "$work/master.log")"
    fi
else
    fail "velkor-master.service does not copy the start script"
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
