#!/usr/bin/env bash
# Installs what is missing, builds Velkor and starts it. Arguments are passed
# to the program (for example -ms or -cleanup).
#
# Unless $VELKOR_DIRECTORY_URL names another web directory, the whole system
# runs on this machine: when nothing answers on the default directory
# address (127.0.0.1:8470), velkor-directory is started in the background,
# and when no lobby listens on UDP port 7999, velkor-master runs the
# recommended start script ("start"), which registers the lobby with that
# directory. Both are stopped again when Velkor ends, the lobby first, so
# that it can take its entry out of the directory.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    -DBUILD_BENCHMARKS=OFF
cmake --build build-run --target velkor velkor-directory velkor-master

directory_pid=
master_pid=
stop_services() {
    if [[ -n "$master_pid" ]]; then
        kill -TERM "$master_pid" 2>/dev/null || true
        wait "$master_pid" 2>/dev/null || true
        master_pid=
    fi
    if [[ -n "$directory_pid" ]]; then
        kill -TERM "$directory_pid" 2>/dev/null || true
        wait "$directory_pid" 2>/dev/null || true
        directory_pid=
    fi
}
trap stop_services EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

answers() {
    (exec 3<>/dev/tcp/127.0.0.1/8470) 2>/dev/null
}

if [[ -z "${VELKOR_DIRECTORY_URL:-}" ]] && ! answers; then
    log_folder="${XDG_DATA_HOME:-$HOME/.local/share}/Tarnwick/velkor-directory"
    mkdir -p "$log_folder"
    build-run/src/webdirectory/velkor-directory >>"$log_folder/directory.log" 2>&1 &
    directory_pid=$!
    for _ in $(seq 50); do
        answers && break
        if ! kill -0 "$directory_pid" 2>/dev/null; then
            echo "velkor-directory did not start; see $log_folder/directory.log" >&2
            directory_pid=
            break
        fi
        sleep 0.1
    done
    if [[ -n "$directory_pid" ]]; then
        echo "Web directory started at http://127.0.0.1:8470 (log: $log_folder/directory.log)."
    fi
fi

# The browser needs a lobby; the master server or the clean-up do not.
wants_lobby=1
for argument in "$@"; do
    case "${argument,,}" in
    -ms | /ms | -cleanup | /cleanup) wants_lobby= ;;
    esac
done

# A lobby already listens when something holds UDP port 7999 (1F3F).
lobby_listens() {
    grep -qi '^ *[0-9]*: [0-9A-F]*:1F3F ' /proc/net/udp /proc/net/udp6 2>/dev/null
}

if [[ -n "$wants_lobby" && -z "${VELKOR_DIRECTORY_URL:-}" ]] && answers && ! lobby_listens; then
    master_folder="${XDG_DATA_HOME:-$HOME/.local/share}/Tarnwick/velkor-master"
    mkdir -p "$master_folder"
    master_log="$master_folder/master.log"
    touch "$master_log"
    logged_before=$(stat -c %s "$master_log")
    build-run/src/masterserver/velkor-master --exec start </dev/null \
        >>"$master_log" 2>&1 &
    master_pid=$!
    # The browser asks the directory for the lobbies at once: wait until the
    # lobby is registered there.
    started=
    for _ in $(seq 150); do
        this_run=$(tail -c +"$((logged_before + 1))" "$master_log")
        if grep -q "Master Server Service Started." <<<"$this_run"; then
            started=1
            break
        fi
        grep -q "Unable to start service" <<<"$this_run" && break
        if ! kill -0 "$master_pid" 2>/dev/null; then
            master_pid=
            break
        fi
        sleep 0.1
    done
    if [[ -n "$started" ]]; then
        echo "Lobby started on UDP port 7999 (log: $master_log)."
    else
        echo "The lobby did not start; see $master_log" >&2
    fi
fi

status=0
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display found: starting Velkor on a virtual X display."
    xvfb-run -a -s "-screen 0 1280x1024x24" build-run/src/app/velkor "$@" || status=$?
else
    build-run/src/app/velkor "$@" || status=$?
fi
exit "$status"
